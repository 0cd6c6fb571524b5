// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/open_links.h"

#include <iostream>
#include <string>

#include "cli/encoding.h"
#include "desktop/uri_handler.h"
#include "links/converted_links.h"

namespace linkmill {

bool OpenConvertedLinks(const std::vector<Text>& links) {
  // With no links the handler is not called and nothing is said.
  if (links.empty()) return true;
  std::vector<std::string> uris;
  uris.reserve(links.size());
  // Handlers take URIs in UTF-8, whatever the output encoding.
  for (const Text& link : links) uris.push_back(GbkToOutput(link, Encoding::kUtf8));
  const HandOnResult result = OpenWithDefaultHandler(kEd2kScheme, uris);
  switch (result.outcome) {
    case HandOnResult::Outcome::kHandedOn:
      return true;
    case HandOnResult::Outcome::kNoHandler:
      std::cerr << "linkmill-cli: --open: no program is registered to open " << kEd2kScheme
                << ": links (x-scheme-handler/" << kEd2kScheme << ")\n";
      return false;
    case HandOnResult::Outcome::kFailed:
      // handed_on serves both as the index of the link that failed and as the count of links that
      // went before it.
      std::cerr << "linkmill-cli: --open: " << uris[result.handed_on] << ": " << result.reason
                << " (" << result.handed_on << " of " << uris.size() << " links handed on)\n";
      return false;
  }
  // Reached only for an outcome outside the three above.
  return false;
}

}  // namespace linkmill
