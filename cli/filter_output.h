// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-cli filter prints what the filter task would leave in the controls,
// made as it is written: the clean links a chunk at a time (plain output,
// which needs no list), and the list a batch of rows at a time (--rows,
// --state, --tsv, --csv). Nothing is gathered, so that a big paste costs
// little more memory than itself.
#pragma once

#include <cstdio>
#include <string_view>

#include "cli/options.h"
#include "text/types.h"

namespace linkmill {

// Both read input, GBK; when own holds it (own may be null), escaped text is
// decoded over own, which is left empty.

// Writes the clean links of input to out as RenderOutput would print
// the input box after the filter task. found tells whether the filter would
// have listed any row. False when writing failed.
bool WriteFilteredText(std::string_view input, Text* own, const Options& options, std::FILE* out,
                       bool& found);

// Writes what --rows, --state, --tsv or --csv (options.output) print of the
// controls after the filter task on input: the same bytes as
// RenderOutput or WriteListTable. rows tells how many rows the list would
// hold. False when writing failed.
bool WriteFilteredList(std::string_view input, Text* own, const Options& options, std::FILE* out,
                       int& rows);

}  // namespace linkmill
