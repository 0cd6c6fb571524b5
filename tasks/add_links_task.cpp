// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/add_links_task.h"

#include "links/filter.h"
#include "tasks/messages.h"
#include "text/text.h"

namespace linkmill {

AddedLinks RunAddLinks(Controls& controls, LatestOnly::Turn list, std::string_view text,
                       bool converting) {
  FilterResult found = FilterLinks(text);
  AddedLinks result;
  result.arrived = static_cast<int>(found.rows.size());
  // After every operation of a filter that still fills the list.
  list.ActAfterItsTask([&] {
    // The test for links already listed and the append are one step, so that
    // two hand-overs of the same link add one row.
    result.added = controls.AppendNewRows(std::move(found.rows));
    controls.AppendLog(ConcatText({kArrivedPrefix, IntToText(result.arrived), kArrivedAdded,
                                   IntToText(result.added), kRowsEnd}));
    if (converting && result.added > 0) controls.AppendLog(Text(kArrivedWhileConverting));
  });
  return result;
}

}  // namespace linkmill
