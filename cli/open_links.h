// SPDX-License-Identifier: GPL-3.0-or-later
// convert --open: the converted links go to the desktop's download client.
#pragma once

#include <vector>

#include "text/types.h"

namespace linkmill {

// Hands the ed2k links (GBK) to the default handler of ed2k: links; false
// after saying on standard error why not every link got there.
bool OpenConvertedLinks(const std::vector<Text>& links);

}  // namespace linkmill
