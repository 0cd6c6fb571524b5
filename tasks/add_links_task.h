// SPDX-License-Identifier: GPL-3.0-or-later
// Links that reach a running window from elsewhere (a later start, a click in
// the browser, the clipboard watch) join its list instead of replacing it.
#pragma once

#include <string_view>

#include "tasks/controls.h"
#include "tasks/turns.h"

namespace linkmill {

struct AddedLinks {
  int arrived = 0;  // links found in the text
  int added = 0;    // of them, rows the list did not hold yet
};

// Adds the links of text to the list as new rows below those there; a link
// the list already holds is not added again. The input box, the rows there
// and any convert that runs are left alone: the new rows wait for the next
// convert, which converting tells the log. Logs how many links arrived and
// how many were added. Waits until the task of list's turn (a filter that
// fills the list) has ended, so that the rows go below all of its rows; adds
// nothing once list is over (a filter begun after it replaces the list).
AddedLinks RunAddLinks(Controls& controls, LatestOnly::Turn list, std::string_view text,
                       bool converting);

}  // namespace linkmill
