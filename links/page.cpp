// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/page.h"

#include "links/link.h"
#include "text/extract.h"
#include "text/text.h"

namespace linkmill {

namespace {

// A hash is known by its length alone: any text as long as a bdhd or a qvod hash counts, whatever
// bytes it holds.
bool IsLinkHash(const Text& t) {
  return TextLength(t) == kBdhd.hash_length || TextLength(t) == kQvod.hash_length;
}

}  // namespace

// The raw bars are tried first, and the "%7C" form is looked at only when the first raw pair
// encloses no text of either hash length.
bool CarriesLinkHashes(std::string_view text) {
  return IsLinkHash(ExtractBetween(text, "|", "|")) ||
         IsLinkHash(ExtractBetween(text, "%7C", "%7C"));
}

bool IsPageAddress(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

std::string_view PageScheme(std::string_view address) {
  return address.starts_with("https://") ? "https://" : "http://";
}

Text PageHost(std::string_view address) { return ExtractBetween(address, "//", "/"); }

std::vector<Text> ScriptAddresses(std::string_view page, std::string_view scheme,
                                  std::string_view host) {
  std::vector<Text> addresses;
  // Without a host no script address can be built.
  if (host == kUnknown) return addresses;
  TextList values;
  ExtractBetween(page, "src=\"", "\"", values);
  for (const Text& value : values) {
    if (FindText(value, ".js") == -1) continue;
    // Values such as "a.js" or full addresses are skipped; the host is joined with no separator,
    // so the value's own leading "/" supplies it.
    if (TextLeft(value, 1) != "/") continue;
    addresses.push_back(ConcatText({scheme, host, value}));
  }
  return addresses;
}

}  // namespace linkmill
