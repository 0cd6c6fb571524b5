// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/filter_task.h"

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
  const bool box_text = !text;
  Text input = box_text ? controls.TakeInput() : std::move(*text);
  // Each batch goes to the list as soon as it is made, and its memory with it.
  std::optional<Text> clean_text =
      FilterLinks(input, kRowsPerBatch, [&](std::vector<LinkRow> batch) {
        return turn.Act([&] { controls.AppendRows(std::move(batch)); });
      });
  // A text handed in lasts as long as the rows are made; the box's own goes
  // back to it with the clean links, to be kept for undoing the write.
  if (!box_text) Text().swap(input);
  if (!clean_text) return std::nullopt;
  if (!turn.Act([&] {
        if (box_text) controls.ReturnInput(std::move(input));
        controls.WriteInput(std::move(*clean_text));
      })) {
    return std::nullopt;
  }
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
