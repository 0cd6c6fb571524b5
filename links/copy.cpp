// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/copy.h"

#include "text/text.h"

namespace linkmill {

Text CopiedLinks(const std::vector<LinkRow>& rows, std::string_view line_end) {
  Text links;
  for (const LinkRow& row : rows) {
    const Text& link = row[kLinkColumn];
    if (TextLength(link) >= 2) {
      links += link;
      links += line_end;
    }
  }
  return links;
}

}  // namespace linkmill
