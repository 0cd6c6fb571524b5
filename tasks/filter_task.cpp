#include "tasks/filter_task.h"

#include <algorithm>
#include <iterator>

#include "links/filter.h"
#include "tasks/messages.h"
#include "text/text.h"

namespace linkmill {

namespace {

// Rows go to the list in batches of this many: a hundred thousand links cost
// a dozen calls to the window, and a superseded task stops between two.
constexpr std::size_t kRowsPerBatch = 8192;

}  // namespace

std::optional<int> RunFilter(Controls& controls, LatestOnly::Turn turn, std::optional<Text> text) {
  if (!turn.Act([&] { controls.AppendLog(Text(kFiltering)); })) return std::nullopt;
  if (!turn.Act([&] { controls.ClearRows(); })) return std::nullopt;
  FilterResult found = FilterLinks(text ? *text : controls.ReadInput());

  auto& rows = found.rows;
  for (auto first = rows.begin(); first != rows.end();) {
    const auto last = first + std::min<std::ptrdiff_t>(kRowsPerBatch, rows.end() - first);
    std::vector<LinkRow> batch(std::make_move_iterator(first), std::make_move_iterator(last));
    if (!turn.Act([&] { controls.AppendRows(std::move(batch)); })) return std::nullopt;
    first = last;
  }
  if (!turn.Act([&] { controls.WriteInput(found.clean_text); })) return std::nullopt;
  if (!turn.Act([&] { controls.AppendLog(Text(kFiltered)); })) return std::nullopt;
  std::optional<int> count;
  // The count is read from the list, in the same turn as the line it goes into.
  turn.Act([&] {
    count = controls.RowCount();
    controls.AppendLog(ConcatText({kFoundPrefix, IntToText(*count), kFoundSuffix}));
  });
  return count;
}

}  // namespace linkmill
