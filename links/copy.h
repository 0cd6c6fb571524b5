// SPDX-License-Identifier: GPL-3.0-or-later
// What "复制" puts on the clipboard.
#pragma once

#include <string_view>
#include <vector>

#include "links/link.h"
#include "links/row_store.h"
#include "text/types.h"

namespace linkmill {

// The link cell of every row that holds at least 2 bytes, each followed by
// line_end; shorter cells (a failed conversion) are left out. Empty when no
// row has such a link.
Text CopiedLinks(const std::vector<LinkRow>& rows, std::string_view line_end = "\r\n");

// The same of every row of a store, read a cell at a time, so that a long
// list is not copied whole first; copied, when given, gets how many links
// there are.
Text CopiedLinks(const RowStore& rows, std::string_view line_end, int* copied = nullptr);

}  // namespace linkmill
