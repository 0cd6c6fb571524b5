// SPDX-License-Identifier: GPL-3.0-or-later
// What "复制" puts on the clipboard.
#pragma once

#include <vector>

#include "links/link.h"
#include "text/types.h"

namespace linkmill {

// The link cell of every row that holds at least 2 bytes, each followed by
// "\r\n"; shorter cells (a failed conversion) are left out.
Text CopiedLinks(const std::vector<LinkRow>& rows);

}  // namespace linkmill
