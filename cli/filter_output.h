// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-cli filter without --rows or --state prints only the input box as
// the filter leaves it: the clean links go out as the filter writes them, a
// chunk at a time, and no list is made, so that a big paste costs little
// more memory than itself.
#pragma once

#include <cstdio>
#include <string_view>

#include "cli/options.h"

namespace linkmill {

// Writes the clean links of input (GBK) to out as RenderOutput would print
// the input box after the filter task. found tells whether the filter would
// have listed any row. False when writing failed.
bool WriteFilteredText(std::string_view input, const Options& options, std::FILE* out, bool& found);

}  // namespace linkmill
