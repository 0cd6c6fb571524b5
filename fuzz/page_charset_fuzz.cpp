// SPDX-License-Identifier: GPL-3.0-or-later
// The character set of a page from its bytes, and its text in GBK in every
// encoding we read: the prescan of the markup stays within its 1024 bytes,
// and no conversion gives a zero byte or changes a GBK page.
#include <cstdint>
#include <iterator>
#include <string_view>

#include "fuzz/check.h"
#include "text/bytes.h"
#include "text/page_charset.h"

using linkmill::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const linkmill::ByteBuffer body(data, data + size);
  const std::string_view meta = linkmill::EncodingOfMeta(body);
  if (size > 1024) {
    const linkmill::ByteBuffer start(data, data + 1024);
    Require(meta == linkmill::EncodingOfMeta(start), "the prescan read past 1024 bytes");
  }
  const std::string_view page = linkmill::PageEncoding(body, "");
  Require(!page.empty(), "a page without an encoding");
  // One encoding a run, picked by the last byte, besides the page's own.
  static constexpr std::string_view kEncodings[] = {
      "UTF-8", "UTF-16LE", "UTF-16BE", "Big5", "Shift_JIS", "EUC-JP", "windows-1252", "EUC-KR"};
  const std::string_view other = kEncodings[size > 0 ? data[size - 1] % std::size(kEncodings) : 0];
  for (const std::string_view encoding : {page, other}) {
    const linkmill::Text text = linkmill::BodyAsGbk(body, encoding);
    Require(text.find('\0') == linkmill::Text::npos, "a converted page holds a zero byte");
  }
  Require(linkmill::BodyAsGbk(body, "GBK") == linkmill::BytesToText(body),
          "a GBK page was changed");
  return 0;
}
