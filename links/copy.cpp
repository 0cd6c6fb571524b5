// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/copy.h"

#include "text/text.h"

namespace linkmill {

Text CopiedLinks(const std::vector<LinkRow>& rows) {
  Text links;
  for (const LinkRow& row : rows) {
    const Text& link = row[kLinkColumn];
    if (TextLength(link) >= 2) links += link + "\r\n";
  }
  return links;
}

}  // namespace linkmill
