// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-cli --tsv and --csv: the list as the window's "save list" writes
// it, with the same code.
#pragma once

#include <cstdio>

#include "cli/options.h"
#include "tasks/memory_controls.h"

namespace linkmill {

bool IsTableOutput(const Options& options);

// Writes the rows of controls to out as a table file (UTF-8, whatever the
// input encoding). False when writing failed.
bool WriteListTable(MemoryControls& controls, const Options& options, std::FILE* out);

}  // namespace linkmill
