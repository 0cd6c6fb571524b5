// SPDX-License-Identifier: GPL-3.0-or-later
// The filter task behind "筛选": fills the link list from the input box.
#pragma once

#include <optional>

#include "tasks/controls.h"
#include "tasks/turns.h"

namespace linkmill {

// Filters text, or the input box's text when none is given, into the list and
// writes the clean links back into the input box. A filter task begun after
// this one (a later turn) stops it before its next operation on the controls.
// Returns the number of rows the list holds at the end, or nothing when
// superseded.
std::optional<int> RunFilter(Controls& controls, LatestOnly::Turn turn,
                             std::optional<Text> text = std::nullopt);

}  // namespace linkmill
