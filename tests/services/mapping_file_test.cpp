// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/mapping_file.h"

#include <gtest/gtest.h>

#include <string>

#include "services/mapping_reading.h"

namespace linkmill::services {
namespace {

using testing::GuessCodePageOf;
using testing::ReadMappings;

constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kQvodHash = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";

// The same two mappings in UTF-8 and in GBK; the link's name is 中文.rmvb.
const std::string kUtf8Link =
    "bdhd://161941792|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|\xE4\xB8\xAD\xE6\x96\x87.rmvb";
const std::string kGbkLink =
    "bdhd://161941792|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|\xD6\xD0\xCE\xC4.rmvb";

std::string Line(const std::string& kind, const std::string& key, const std::string& value) {
  return kind + "\t" + key + "\t" + value + "\n";
}

TEST(MappingReader, ReadsUtf8AndGbkFilesToTheSameGbkLinks) {
  const std::string body = "# comment\n\n   \n" + Line("bdhd", kBdhdHash, kEd2kHash);
  for (FileCodePage code_page : {FileCodePage::kUtf8, FileCodePage::kGbk}) {
    const bool gbk = code_page == FileCodePage::kGbk;
    const std::string file =
        (gbk ? "" : "\xEF\xBB\xBF") + body +
        Line("qvod", "eb2f5e6be05074d8d2229c9b778d1cfa618e4421", gbk ? kGbkLink : kUtf8Link);
    EXPECT_EQ(GuessCodePageOf(file).code_page, code_page);
    const testing::MappingReading read = ReadMappings(file, code_page);
    ASSERT_TRUE(read.faults.empty()) << gbk << ": " << read.faults[0].message;
    const std::vector<Mapping> want = {{MappingKind::kBdhd, kBdhdHash, kEd2kHash},
                                       {MappingKind::kQvod, kQvodHash, kGbkLink}};  // keys upper
    EXPECT_EQ(read.mappings, want) << gbk;
  }
}

TEST(MappingReader, AcceptsCrLfLineEndsAndALastLineWithoutOne) {
  const testing::MappingReading read =
      ReadMappings("bdhd\t" + std::string(kBdhdHash) + "\t" + kEd2kHash + "\r\nqvod\t" + kQvodHash +
                       "\t" + kUtf8Link,
                   FileCodePage::kUtf8);
  ASSERT_TRUE(read.faults.empty());
  ASSERT_EQ(read.mappings.size(), 2u);
  EXPECT_EQ(read.mappings[0].value, kEd2kHash);
  EXPECT_EQ(read.mappings[1].value, kGbkLink);
}

TEST(MappingReader, ReportsEveryBadLineWithItsNumber) {
  const std::string good = Line("bdhd", kBdhdHash, kEd2kHash);
  const std::string bdhd = std::string(kBdhdHash);
  const std::string link_head = "bdhd://1|" + bdhd + "|";
  const std::string bad_lines[] = {
      "bdhd\t" + bdhd + "\n",                              // two fields
      Line("bdhd", bdhd, kEd2kHash + std::string("\tx")),  // four fields
      "bdhd " + bdhd + " " + kEd2kHash + "\n",             // spaces, not tabs
      Line("ed2k", bdhd, kEd2kHash),                       // unknown kind
      Line("BDHD", bdhd, kEd2kHash),
      Line("bdhd", bdhd.substr(1), kEd2kHash),                     // 31 digits
      Line("bdhd", bdhd + "0", kEd2kHash),                         // 33 digits
      Line("bdhd", bdhd, std::string(kEd2kHash).substr(1) + "G"),  // not hexadecimal
      Line("bdhd", bdhd, std::string(kEd2kHash) + " "),
      Line("qvod", std::string(kQvodHash).substr(1), kUtf8Link),  // 39 digits
      Line("qvod", kQvodHash, "qvod://1|" + bdhd + "|x.rmvb"),    // not a bdhd link
      Line("qvod", kQvodHash, "BDHD://1|" + bdhd + "|x.rmvb"),
      Line("qvod", kQvodHash, "bdhd://|" + bdhd + "|x.rmvb"),  // no size
      Line("qvod", kQvodHash, "bdhd://1x|" + bdhd + "|x.rmvb"),
      Line("qvod", kQvodHash, "bdhd://1|" + bdhd.substr(1) + "|x.rmvb"),
      Line("qvod", kQvodHash, "bdhd://1|" + bdhd),  // one bar
      Line("qvod", kQvodHash, link_head),           // no name
      Line("qvod", kQvodHash, link_head + "a#b.rmvb"),
      Line("qvod", kQvodHash, link_head + "a\x01.rmvb"),
      Line("qvod", kQvodHash, link_head + "\xF0\x9F\x98\x80.rmvb"),      // an emoji GBK lacks
      Line("qvod", kQvodHash, link_head + "\x80 .rmvb"),                 // not UTF-8
      Line("qvod", kQvodHash, link_head + std::string(70 * 1024, 'a')),  // over the line bound
  };
  for (const std::string& bad : bad_lines) {
    const testing::MappingReading read =
        ReadMappings("# header\n" + good + "\n" + bad + good, FileCodePage::kUtf8);
    ASSERT_EQ(read.faults.size(), 1u) << bad.substr(0, 80);
    EXPECT_EQ(read.faults[0].line, 4) << bad.substr(0, 80);
    EXPECT_FALSE(read.faults[0].message.empty());
    EXPECT_EQ(read.mappings.size(), 2u) << bad.substr(0, 80);  // the line after is read whole
  }
}

TEST(MappingReader, ReportsALinkThatIsNotGbkInAGbkFile) {
  // 0x80 0x20 is no GBK character, and 0xFF is no GBK byte at all.
  const testing::MappingReading read = ReadMappings(
      Line("qvod", kQvodHash, "bdhd://1|" + std::string(kBdhdHash) + "|\x80 \xFF.rmvb"),
      FileCodePage::kGbk);
  ASSERT_EQ(read.faults.size(), 1u);
  EXPECT_EQ(read.faults[0].line, 1);
}

// A GBK name such as 魏未 (CE BA CE B4) is also valid UTF-8, κδ: without a
// code page named, the file is read as UTF-8, and the first such line is
// pointed out with both readings. Chinese in UTF-8 takes three bytes a
// character and is not pointed out, nor is a file that is no UTF-8.
TEST(GuessCodePage, PointsOutTheFirstLineThatAlsoReadsAsGbk) {
  const std::string head = "bdhd://1|" + std::string(kBdhdHash) + "|";
  const std::string gbk_as_utf8 = Line("qvod", kQvodHash, head + "\xCE\xBA\xCE\xB4.rmvb");
  const struct {
    std::string file;
    FileCodePage code_page;
    std::int64_t ambiguous_line;
  } cases[] = {
      {Line("bdhd", kBdhdHash, kEd2kHash) + gbk_as_utf8 + gbk_as_utf8, FileCodePage::kUtf8, 2},
      {Line("qvod", kQvodHash, kUtf8Link), FileCodePage::kUtf8, 0},
      {Line("qvod", kQvodHash, head + "Caf\xC3\xA9 \xE4\xB8\xAD.rmvb"), FileCodePage::kUtf8, 0},
      {gbk_as_utf8 + Line("qvod", kQvodHash, kGbkLink), FileCodePage::kGbk, 0},
  };
  for (const auto& c : cases) {
    const CodePageGuess guess = GuessCodePageOf(c.file);
    EXPECT_EQ(guess.code_page, c.code_page) << c.file;
    EXPECT_EQ(guess.ambiguous_line, c.ambiguous_line) << c.file;
  }
  const CodePageGuess guess = GuessCodePageOf(gbk_as_utf8);
  EXPECT_NE(guess.as_utf8.find("\xCE\xBA\xCE\xB4.rmvb"), std::string::npos);         // κδ
  EXPECT_NE(guess.as_gbk.find("\xE9\xAD\x8F\xE6\x9C\xAA.rmvb"), std::string::npos);  // 魏未
}

TEST(MappingWriter, WritesWhatTheReaderReadsBackInUtf8) {
  MappingWriter writer;
  EXPECT_EQ(writer.Line(MappingKind::kBdhd, kBdhdHash, kEd2kHash),
            Line("bdhd", kBdhdHash, kEd2kHash));
  const std::optional<std::string> qvod = writer.Line(MappingKind::kQvod, kQvodHash, kGbkLink);
  ASSERT_TRUE(qvod);
  EXPECT_EQ(*qvod, Line("qvod", kQvodHash, kUtf8Link));
  const testing::MappingReading read = ReadMappings(*qvod, FileCodePage::kUtf8);
  ASSERT_EQ(read.mappings.size(), 1u);
  EXPECT_EQ(read.mappings[0].value, kGbkLink);

  EXPECT_FALSE(writer.Line(MappingKind::kQvod, kQvodHash,
                           "bdhd://1|" + std::string(kBdhdHash) + "|\xFF.rmvb"));
}

}  // namespace
}  // namespace linkmill::services
