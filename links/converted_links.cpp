// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/converted_links.h"

namespace linkmill {

std::vector<Text> ConvertedLinks(const std::vector<LinkRow>& rows) {
  std::vector<Text> links;
  for (const LinkRow& row : rows) {
    const Text& link = row[kLinkColumn];
    if (IsConvertedLink(link)) links.push_back(link);
  }
  return links;
}

}  // namespace linkmill
