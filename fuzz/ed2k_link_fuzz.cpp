// SPDX-License-Identifier: GPL-3.0-or-later
// The ed2k link a bdhd link becomes: for any link text, either the link gives
// no ed2k link (no name, no size above 0), or the one it gives is one an ed2k
// client accepts, read as the clipboard hands it over.
#include <cstdint>
#include <string_view>

#include "convert/ed2k_link.h"
#include "fuzz/check.h"
#include "support/ed2k_format.h"
#include "text/gbk_unicode.h"

using linkmill::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  const linkmill::Ed2kFields fields = linkmill::Ed2kFieldsOf(linkmill::ParseLink(link));
  if (!fields.usable()) return 0;
  const linkmill::Text ed2k = linkmill::Ed2kLink(fields, "0123456789abcdef0123456789ABCDEF");
  Require(linkmill::testing::IsWellFormedEd2k(linkmill::GbkToUtf8(ed2k)),
          "a usable link gives a malformed ed2k link");
  return 0;
}
