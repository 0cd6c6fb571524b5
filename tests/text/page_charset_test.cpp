// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/page_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/show_bytes.h"

namespace linkmill {
namespace {

using testing::Show;

// Copies a string's characters into a ByteBuffer, so the tests can pass string literals to
// functions that take raw page bytes.
ByteBuffer Bytes(std::string_view s) { return ByteBuffer(s.begin(), s.end()); }

// 功夫熊猫 in the encodings the tests read it in.
const std::string kGbk = "\xB9\xA6\xB7\xF2\xD0\xDC\xC3\xA8";
// The same four characters in UTF-8, three bytes each, which makes twelve bytes.
const std::string kUtf8 = "\xE5\x8A\x9F\xE5\xA4\xAB\xE7\x86\x8A\xE7\x8C\xAB";
const std::string kUtf16Le = std::string("\x9F\x52\x2B\x59\x8A\x71\x2B\x73", 8);
// The same pairs as kUtf16Le with the two bytes of each unit swapped.
const std::string kUtf16Be = std::string("\x52\x9F\x59\x2B\x71\x8A\x73\x2B", 8);

TEST(PageCharsetTest, Labels) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {" unicode-1-1-utf-8\t", "UTF-8"},
      {"gbk", "GBK"},
      {"GB2312", "GBK"},
      {"x-gbk", "GBK"},
      {"csgb2312", "GBK"},
      {"gb18030", "gb18030"},
      {"big5", "Big5"},
      {"utf-16", "UTF-16LE"},
      {"utf-16be", "UTF-16BE"},
      {"iso-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"shift_jis", "Shift_JIS"},
      {"utf-9", ""},
      {"utf 8", ""},
      {"", ""},
  };
  // Labels are matched without regard to case and with surrounding whitespace trimmed. A label
  // that is not known, including one with an inner space, maps to the empty string, which callers
  // treat as "no encoding".
  for (const auto& [label, want] : cases) EXPECT_EQ(EncodingForLabel(label), want) << label;
}

TEST(PageCharsetTest, ContentType) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"text/html; charset=utf-8", "UTF-8"},
      {"text/html;charset=\"GB2312\"", "GBK"},
      {"text/html; Charset = UTF-8 ", "UTF-8"},
      {"text/html; q=1; charset=big5", "Big5"},
      {"text/html", ""},
      {"text/html; charset=", ""},
      {"text/html; charset=klingon", ""},
      {"text/html; charset=x-user-defined", ""},
      {"text/html; notcharset=utf-8", ""},
      {"", ""},
  };
  // The charset parameter may follow other parameters, may be quoted and may have spaces around
  // "=". A label that is empty, unknown or x-user-defined yields the empty string.
  for (const auto& [type, want] : cases) EXPECT_EQ(EncodingOfContentType(type), want) << type;
}

// The prescan finds a meta the way a browser does, and nothing that only looks like one.
TEST(PageCharsetTest, Meta) {
  // 1024 spaces push the meta to offset 1024, which the prescan never reaches, so that case
  // expects nothing.
  const std::string far = std::string(1024, ' ');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(<meta charset="utf-8">)", "UTF-8"},
      {R"(<html><head><META CHARSET=UTF-8>)", "UTF-8"},
      {R"(<meta charset='gb2312'/>)", "GBK"},
      {R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8">)", "UTF-8"},
      {R"(<meta content="text/html; charset=big5" http-equiv="content-type">)", "Big5"},
      {R"(<meta http-equiv=Content-Type content="text/html;charset='utf-8'">)", "UTF-8"},
      // A content attribute without http-equiv="Content-Type" declares nothing.
      {R"(<meta content="text/html; charset=utf-8">)", ""},
      {R"(<meta name="description" content="charset=utf-8">)", ""},
      // A meta may not declare UTF-16 of either byte order, which it could
      // not be read in.
      {R"(<meta charset="utf-16le">)", "UTF-8"},
      {R"(<meta charset="utf-16be">)", "UTF-8"},
      {R"(<meta charset="klingon"><meta charset="utf-8">)", "UTF-8"},
      {R"(<!-- <meta charset="big5"> --><meta charset="utf-8">)", "UTF-8"},
      {R"(<div title='<meta charset="big5">'></div><meta charset="utf-8">)", "UTF-8"},
      {R"(<metadata charset="utf-8">)", ""},
      {R"(<!-- <meta charset="utf-8">)", ""},
      {far + R"(<meta charset="utf-8">)", ""},
      {"", ""},
  };
  for (const auto& [page, want] : cases) {
    // The message is cut to 80 characters so the padded case does not flood the test output.
    EXPECT_EQ(EncodingOfMeta(Bytes(page)), want) << page.substr(0, 80);
  }
}

// A byte order mark first, then the header, then the meta (a page) or the
// page's encoding (a script), else GBK.
TEST(PageCharsetTest, DecisionOrder) {
  const std::string meta_utf8 = R"(<meta charset="utf-8">)";
  // One body and header are checked twice: as a page, and as a script loaded from a page already
  // decided as Big5.
  struct Case {
    std::string name;
    std::string body;
    std::string content_type;
    std::string page;    // the page's decision
    std::string script;  // a script's, on a Big5 page
  };
  // The "unknown header label" row shows that a header label mapping to empty is skipped, not
  // obeyed. The last three rows show that a byte order mark beats a header, and that a mark alone
  // is enough with an empty header.
  const std::vector<Case> cases = {
      {"nothing declared", "<p>x</p>", "text/html", "GBK", "Big5"},
      {"meta", meta_utf8, "text/html", "UTF-8", "Big5"},
      {"header over meta", meta_utf8, "text/html; charset=gbk", "GBK", "GBK"},
      {"unknown header label: meta", meta_utf8, "text/html; charset=nope", "UTF-8", "Big5"},
      {"UTF-8 mark over header", "\xEF\xBB\xBFx", "text/html; charset=gbk", "UTF-8", "UTF-8"},
      {"UTF-16LE mark", "\xFF\xFEx", "", "UTF-16LE", "UTF-16LE"},
      {"UTF-16BE mark", "\xFE\xFFx", "", "UTF-16BE", "UTF-16BE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageEncoding(Bytes(c.body), c.content_type), c.page) << c.name;
    // A script never uses the meta: the meta row falls back to the page's Big5, as does the row
    // with nothing declared.
    EXPECT_EQ(ScriptEncoding(Bytes(c.body), c.content_type, "Big5"), c.script) << c.name;
  }
}

TEST(PageCharsetTest, BodyAsGbk) {
  struct Case {
    std::string name;
    std::string body;
    std::string encoding;
    std::string want;
  };
  // The result is always GBK bytes. GBK and gb18030 input pass through with invalid bytes and a
  // UTF-8 mark kept. Other encodings lose their byte order mark. A zero byte or zero unit ends the
  // text. Ill-formed UTF-8 and an odd trailing UTF-16 byte become "?". Characters that GBK lacks
  // take their four-byte GB18030 form. An empty encoding name falls back to reading the body as
  // GBK.
  const std::vector<Case> cases = {
      {"GBK stays as it is", kGbk + "|a", "GBK", kGbk + "|a"},
      {"gb18030 stays as it is", kGbk, "gb18030", kGbk},
      {"GBK ends at a zero byte", kGbk + std::string("\0tail", 5), "GBK", kGbk},
      {"GBK keeps a UTF-8 mark's bytes", "\xEF\xBB\xBF" + kGbk, "GBK", "\xEF\xBB\xBF" + kGbk},
      {"bytes that are no GBK stay", "\x80\xFF", "GBK", "\x80\xFF"},
      {"UTF-8", kUtf8 + ".rmvb", "UTF-8", kGbk + ".rmvb"},
      {"UTF-8 mark left out", "\xEF\xBB\xBF" + kUtf8, "UTF-8", kGbk},
      {"UTF-8 a character GBK lacks", "a\xF0\x9F\x98\x80z", "UTF-8", "a\x94\x39\xFC\x36z"},
      {"UTF-8 ill-formed", "a\xFFz", "UTF-8", "a?z"},
      {"UTF-8 ends at a zero byte", kUtf8 + std::string("\0tail", 5), "UTF-8", kGbk},
      {"UTF-16LE with its mark", "\xFF\xFE" + kUtf16Le, "UTF-16LE", kGbk},
      {"UTF-16LE without a mark", kUtf16Le, "UTF-16LE", kGbk},
      {"UTF-16BE with its mark", "\xFE\xFF" + kUtf16Be, "UTF-16BE", kGbk},
      {"UTF-16LE outside the basic plane", std::string("a\0\x3D\xD8\x00\xDE", 6), "UTF-16LE",
       "a\x94\x39\xFC\x36"},
      {"UTF-16LE odd last byte", std::string("a\0b", 3), "UTF-16LE", "a?"},
      {"UTF-16LE ends at a zero unit", std::string("a\0\0\0b\0", 6), "UTF-16LE", "a"},
      // Big5's second byte 0x5C is no backslash.
      {"Big5", "\xA5\x5C\xA4\xD2", "Big5", "\xB9\xA6\xB7\xF2"},
      {"Shift_JIS", "\x82\xCB\x82\xB1", "Shift_JIS", "\xA4\xCD\xA4\xB3"},  // ねこ
      {"windows-1252: the euro sign in GB18030's two bytes", "\xE9\x80", "windows-1252",
       "\xA8\xA6\xA2\xE3"},
      {"an encoding we do not know is read as GBK", kGbk, "", kGbk},
  };
  for (const Case& c : cases) {
    const Text got = BodyAsGbk(Bytes(c.body), c.encoding);
    // Show renders the result's bytes so that a mismatch in non-ASCII output is readable.
    EXPECT_EQ(got, c.want) << c.name << ": " << Show(got);
  }
}

}  // namespace
}  // namespace linkmill
