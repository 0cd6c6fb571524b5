// SPDX-License-Identifier: GPL-3.0-or-later
// ScanLinks over free text for both schemes, against the scan done step by
// step; the scan of a text with a line break after it, against the scan of
// the text with the line break appended.
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "links/scan.h"
#include "support/literal_text.h"

using linkmill::fuzz::Require;

namespace {

void Check(std::string_view text, linkmill::Scheme scheme) {
  const linkmill::SchemeTraits& traits = linkmill::TraitsOf(scheme);
  const linkmill::Text links = linkmill::ScanLinks(text, scheme);
  Require(
      links == linkmill::testing::LiteralScanLinks(text, traits.split_marker, traits.prefix,
                                                   static_cast<std::size_t>(traits.hash_length)),
      "ScanLinks differs from the literal scan");
  Require(linkmill::ScanLinksBeforeLineBreak(text, scheme) ==
              linkmill::ScanLinks(linkmill::Text(text) + "\r\n", scheme),
          "the scan before a line break differs from the scan with one appended");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(text, linkmill::Scheme::kBdhd);
  Check(text, linkmill::Scheme::kQvod);
  return 0;
}
