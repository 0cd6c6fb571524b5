// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/encoding.h"
#include "cli/options.h"
#include "cli/output.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

// An input is read as UTF-8 only when all of it is well-formed UTF-8; a
// forced encoding counts the bytes it cannot read.
TEST(InputEncodingTest, ReadsAsTheWindowReadsAndCountsWhatItCannot) {
  const std::string gbk = "\xCC\xAB\xD1\xF4";    // 太阳 in GBK
  const std::string utf8 = "\xE5\xA4\xAA\xE9\x98\xB3";  // 太阳 in UTF-8
  // Each case gives the encoding chosen with no --encoding and, per encoding, how many bytes it
  // cannot read; the counts are bytes, not characters.
  const struct {
    const char* name;
    std::string bytes;
    Encoding read_as;     // without --encoding
    std::size_t not_utf8;
    std::size_t not_gbk;
  } cases[] = {
      {"ascii", "bdhd://1|H|a.rmvb", Encoding::kUtf8, 0, 0},
      {"utf-8", "x" + utf8, Encoding::kUtf8, 0, 0},
      // CC AB happens to be a UTF-8 character too; D1 and F4 are not.
      {"gbk", "x" + gbk, Encoding::kGbk, 2, 0},
      {"cut-off utf-8 at the end", utf8.substr(0, 5), Encoding::kGbk, 2, 1},
      {"surrogate in utf-8", "\xED\xA0\x80", Encoding::kGbk, 3, 1},
      {"overlong utf-8", "\xC0\xAF", Encoding::kGbk, 2, 0},
      {"gbk lead byte at the end", gbk + "\xB5", Encoding::kGbk, 3, 1},
      {"0x80 and 0xFF", "\x80\xFF", Encoding::kGbk, 2, 2},
  };
  // All four checks run on the same bytes. In the cut-off case, five of six bytes keep the first
  // three-byte character whole and two bytes of the second, so two bytes are unreadable as UTF-8,
  // while as GBK one stray byte is left.
  for (const auto& c : cases) {
    // With nothing forced, any unreadable UTF-8 byte sends the whole input to GBK, even when GBK
    // cannot read it all either, as the last cases show.
    EXPECT_EQ(InputEncodingOf(c.bytes, std::nullopt), c.read_as) << c.name;
    // A forced encoding is taken as given, whatever the bytes are.
    EXPECT_EQ(InputEncodingOf(c.bytes, Encoding::kGbk), Encoding::kGbk) << c.name;
    EXPECT_EQ(UnreadableBytes(c.bytes, Encoding::kUtf8), c.not_utf8) << c.name;
    EXPECT_EQ(UnreadableBytes(c.bytes, Encoding::kGbk), c.not_gbk) << c.name;
  }
}

TEST(ParseOptionsTest, Table) {
  // Refused cases give only args and false; their defaulted fields are never checked.
  struct Case {
    std::vector<std::string> args;
    bool ok;
    Command command = Command::kHelp;
    OutputForm output = OutputForm::kControlText;
    Encoding encoding = Encoding::kUtf8;
  };
  const Case cases[] = {
      {{"filter"}, true, Command::kFilter, OutputForm::kControlText, Encoding::kUtf8},
      {{"filter", "--rows"}, true, Command::kFilter, OutputForm::kRows, Encoding::kUtf8},
      {{"analyze", "--state", "--encoding", "gbk"},
       true,
       Command::kAnalyze,
       OutputForm::kState,
       Encoding::kGbk},
      {{"convert", "--hash-lookup-host", "h:1", "--link-query-host", "q:2"},
       true,
       Command::kConvert,
       OutputForm::kControlText,
       Encoding::kUtf8},
      {{"filter", "--encoding=gbk"},
       true,
       Command::kFilter,
       OutputForm::kControlText,
       Encoding::kGbk},
      {{"convert", "--hash-lookup-host=h:1", "a.txt", "-"},
       true,
       Command::kConvert,
       OutputForm::kControlText,
       Encoding::kUtf8},
      {{"--help"}, true, Command::kHelp, OutputForm::kControlText, Encoding::kUtf8},
      {{"filter", "-h"}, true, Command::kHelp, OutputForm::kControlText, Encoding::kUtf8},
      {{"--version"}, true, Command::kVersion, OutputForm::kControlText, Encoding::kUtf8},
      {{}, false},
      {{"sift"}, false},
      {{"filter", "--rows", "--state"}, false},
      {{"filter", "--encoding"}, false},
      {{"filter", "--encoding", "latin1"}, false},
      {{"filter", "--hash-lookup-host", "h:1"}, false},
      {{"convert", "--link-query-host"}, false},
      {{"analyze", "http://a/", "http://b/"}, false},
      {{"filter", "--tsv"}, true, Command::kFilter, OutputForm::kTsv, Encoding::kUtf8},
      {{"convert", "--csv"}, true, Command::kConvert, OutputForm::kCsv, Encoding::kUtf8},
      {{"filter", "--csv", "--tsv"}, false},
      {{"filter", "--csv", "--rows"}, false},
      {{"convert", "--state", "--tsv"}, false},
      {{"analyze", "--csv"}, false},
      // The output's encoding is its own choice; --encoding alone still sets both.
      {{"filter", "--encoding=gbk", "--output-encoding=utf-8"},
       true,
       Command::kFilter,
       OutputForm::kControlText,
       Encoding::kUtf8},
      {{"filter", "--output-encoding", "gbk"},
       true,
       Command::kFilter,
       OutputForm::kControlText,
       Encoding::kGbk},
      {{"filter", "--output-encoding", "latin1"}, false},
      {{"filter", "--max-input", "lots"}, false},
      {{"filter", "--max-input", "-1"}, false},
      {{"filter", "--max-input", "1T"}, false},
      {{"filter", "--max-input", "1KB"}, false},
      {{"filter", "--max-input", "99999999999999999999"}, false},
      {{"filter", "--max-input", "17179869184G"}, false},
  };
  // An unexpected success or refusal stops the test at once, printing the joined arguments and the
  // parser's error.
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    std::string error;
    const std::optional<Options> options = ParseOptions(c.args, error);
    ASSERT_EQ(options.has_value(), c.ok) << joined << error;
    // A refused command line must say why, so its error may not stay empty.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << joined;
      continue;
    }
    EXPECT_EQ(options->command, c.command) << joined;
    EXPECT_EQ(options->output, c.output) << joined;
    EXPECT_EQ(options->encoding, c.encoding) << joined;
  }
  std::string message;
  // Options may follow the file names: --crlf after "-" still counts, and "a.txt" and "-" stay
  // files, in order.
  const auto convert =
      ParseOptions({"convert", "--hash-lookup-host", "h:1", "a.txt", "-", "--crlf"}, message);
  EXPECT_EQ(convert->hosts.hash_lookup, "h:1");
  // A host not given stays nullopt rather than an empty string, so a missing value can be told
  // apart.
  EXPECT_EQ(convert->hosts.link_query, std::nullopt);  // the settings' business
  EXPECT_EQ(convert->files, (std::vector<std::string>{"a.txt", "-"}));
  EXPECT_TRUE(convert->crlf);
  // Unless told, starting services is the settings' business too.
  EXPECT_EQ(convert->hosts.start_services, std::nullopt);
  // The flag is tied to the command: convert takes it, filter refuses it.
  EXPECT_EQ(ParseOptions({"convert", "--no-start-services"}, message)->hosts.start_services, false);
  EXPECT_FALSE(ParseOptions({"filter", "--no-start-services"}, message).has_value());
  // analyze takes one address as a positional argument; the table shows that two are refused.
  EXPECT_EQ(ParseOptions({"analyze", "http://a/"}, message)->address, "http://a/");
  // --max-input takes a size in bytes or with a binary suffix, either case.
  const struct {
    const char* value;
    std::uint64_t want;
  } sizes[] = {
      {"100", 100},    {"2k", 2048},    {"3K", 3 << 10},
      {"5M", 5 << 20}, {"1G", 1 << 30}, {"8g", 8ull << 30},
  };
  // The default is 1u << 30 bytes, what "1G" gives. Each suffix step multiplies by 1024, so "5M"
  // is 5 << 20 = 5242880. 17179869184 is 2^34, so "17179869184G" would need 2^64 and is refused.
  EXPECT_EQ(ParseOptions({"filter"}, message)->max_input, 1u << 30);
  for (const auto& size : sizes) {
    // Each size is parsed on its own; a refusal prints the parser's message.
    const auto options = ParseOptions({"filter", "--max-input", size.value}, message);
    ASSERT_TRUE(options.has_value()) << size.value << ": " << message;
    EXPECT_EQ(options->max_input, size.want) << size.value;
  }
  // --version succeeds and leaves its text in the string that otherwise carries errors; the
  // version comes from the LINKMILL_VERSION macro.
  ASSERT_TRUE(ParseOptions({"--version"}, message).has_value());
  EXPECT_EQ(message, "linkmill-cli " LINKMILL_VERSION "\n");
}

// What RenderOutput hands over, gathered.
Text Rendered(MemoryControls& controls, const Options& options) {
  // Pieces arrive through the callback in order and are joined, so the checks see the whole output
  // however it was split.
  Text out;
  RenderOutput(controls, options, [&out](std::string_view piece) { out += piece; });
  return out;
}

TEST(OutputTest, StateEscapesEveryField) {
  MemoryControls controls("a\\b\tc\r\nd");
  // The stored first field is empty, yet both the state and rows forms print 1 there.
  controls.AppendRows({{"", "BDHD", "n\\ame", "", "1B", "h", "bdhd://x\ty"}});
  controls.AppendLog("done\r\n");
  // Only the command, form and crlf vary; every other Options field keeps its default.
  const auto options = [](Command command, OutputForm output, bool crlf = false) {
    Options o;
    o.command = command;
    o.output = output;
    o.crlf = crlf;
    return o;
  };
  // Each state line is tagged input, row or log. Backslash, tab, CR and LF are escaped in every
  // field, so a record stays on one line and its tab-split fields stay apart.
  EXPECT_EQ(Rendered(controls, options(Command::kFilter, OutputForm::kState)),
            "input\ta\\\\b\\tc\\r\\nd\n"
            "row\t1\tBDHD\tn\\\\ame\t\t1B\th\tbdhd://x\\ty\n"
            "log\tdone\\r\\n\n");
  EXPECT_EQ(Rendered(controls, options(Command::kFilter, OutputForm::kRows)),
            "1\tBDHD\tn\\\\ame\t\t1B\th\tbdhd://x\\ty\n");
  // Control text prints the input unescaped. With crlf its CRLF stays; without it, CRLF becomes a
  // bare LF.
  EXPECT_EQ(Rendered(controls, options(Command::kFilter, OutputForm::kControlText, true)),
            "a\\b\tc\r\nd");
  EXPECT_EQ(Rendered(controls, options(Command::kFilter, OutputForm::kControlText)), "a\\b\tc\nd");
}

TEST(OutputTest, ConvertPrintsWhatCopyCopies) {
  MemoryControls controls;
  for (const Text& link : {Text("ed2k://|file|a|1|H|/"), Text(""), Text("x"), Text("ab")}) {
    controls.AppendRows({{"", "ED2K", "", "", "", "", link}});
  }
  Options convert;
  convert.command = Command::kConvert;
  // Convert prints each row's last field, one per line. By this expectation the empty link and the
  // one-character "x" are left out.
  EXPECT_EQ(Rendered(controls, convert), "ed2k://|file|a|1|H|/\nab\n");
}

TEST(EncodingTest, Table) {
  struct Case {
    std::string in;
    Encoding encoding;
    Text gbk;
    std::size_t without_form = 0;  // well-formed characters that became "?"
  };
  const Case cases[] = {
      {"plain", Encoding::kUtf8, "plain"},
      {"\xE4\xB8\xAD", Encoding::kUtf8, "\xD6\xD0"},  // 中
      // An emoji in its GB18030 form; an ill-formed byte becomes "?".
      {"a\xE4\xB8\xAD\xF0\x9F\x98\x80\xFFz", Encoding::kUtf8, "a\xD6\xD0\x94\x39\xFC\x36?z"},
      // Three UTF-8 bytes become four, so the text grows as it converts.
      {"\xED\x83\x9C\xEC\x96\x91\xE4\xB8\xAD", Encoding::kUtf8,
       "\x83\x35\x8F\x31\x83\x32\xE8\x30\xD6\xD0"},  // 태양中
      // A private use character and U+FFFD have no form; an ill-formed byte
      // is no character, and counted elsewhere.
      {"\xEE\x80\x80|\xEF\xBF\xBD|\xFF", Encoding::kUtf8, "?|?|?", 2},
      {"\xD6\xD0", Encoding::kGbk, "\xD6\xD0"},
      {"\xE4\xB8\xAD", Encoding::kGbk, "\xE4\xB8\xAD"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.in;
    // The bytes are rewritten in place, so the result can grow. The return value counts only
    // well-formed characters that had no GBK form; ill-formed bytes also become "?" but are not
    // counted.
    const std::size_t without_form = InputToGbk(bytes, c.encoding);
    EXPECT_EQ(bytes, c.gbk) << c.in;
    EXPECT_EQ(without_form, c.without_form) << c.in;
  }
  // Back out of GBK: converted to UTF-8 when asked, passed through unchanged for GBK.
  EXPECT_EQ(GbkToOutput("\xD6\xD0", Encoding::kUtf8), "\xE4\xB8\xAD");
  EXPECT_EQ(GbkToOutput("\xD6\xD0", Encoding::kGbk), "\xD6\xD0");
  // Bytes that are not GBK become U+FFFD, one per byte, and the rest survives.
  EXPECT_EQ(GbkToOutput("a\xFF"
                        "b\xD6",
                        Encoding::kUtf8),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace linkmill
