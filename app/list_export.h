// SPDX-License-Identifier: GPL-3.0-or-later
// The link list as a table file for spreadsheets and scripts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "links/link.h"

namespace linkmill {

enum class TableFormat {
  kTsv,  // fields separated by TAB, lines ended by LF
  kCsv,  // fields separated by ",", lines ended by CR LF (RFC 4180)
};

// kCsv for a path ending in ".csv" (any case), else kTsv.
TableFormat TableFormatOfPath(const std::string& path);

// UTF-8: a header row of titles, then every row's seven cells. A field that
// holds the separator, a double quote, CR or LF is put in double quotes, its
// quotes doubled, so that no cell spills into the next.
std::string ListAsTable(const std::array<std::string, kColumnCount>& titles,
                        const std::vector<LinkRow>& rows, TableFormat format);

}  // namespace linkmill
