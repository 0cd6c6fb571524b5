// SPDX-License-Identifier: GPL-3.0-or-later
// The character set of a page from its bytes, and its text in GBK in every
// encoding we read: the prescan of the markup stays within its 1024 bytes,
// and no conversion gives a zero byte or changes a GBK page.
#include <cstdint>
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
  for (const std::string_view encoding :
       {page, std::string_view("UTF-8"), std::string_view("UTF-16LE"), std::string_view("UTF-16BE"),
        std::string_view("Big5"), std::string_view("windows-1252"), std::string_view("Shift_JIS"),
        std::string_view("EUC-JP"), std::string_view("EUC-KR")}) {
    const linkmill::Text text = linkmill::BodyAsGbk(body, encoding);
    Require(text.find('\0') == linkmill::Text::npos, "a converted page holds a zero byte");
  }
  Require(linkmill::BodyAsGbk(body, "GBK") == linkmill::BytesToText(body),
          "a GBK page was changed");
  return 0;
}
