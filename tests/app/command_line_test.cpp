// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command line and what its argument puts into the input box:
// pure functions, without an application object.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <fstream>
#include <string>

#include "app/launch_input.h"
#include "app/text_file.h"

namespace linkmill {
namespace {

// Cases cover both option forms ("--opt value" and "--opt=value"), a repeated option where the
// last value wins, an option placed after the argument, "--" ending the options so that "-x"
// becomes the input, and an empty argument kept as empty input rather than none.
TEST(CommandLineTest, ReadsOptionsAndOneArgument) {
  const std::optional<Text> none;
  const struct {
    const char* name;
    QStringList arguments;
    std::optional<Text> hash_lookup;
    std::optional<Text> link_query;
    std::optional<QString> input;
  } cases[] = {
      {"nothing", {}, none, none, std::nullopt},
      {"separate values",
       {"--hash-lookup-host", "h.example:81", "--link-query-host", "127.0.0.1"},
       "h.example:81",
       "127.0.0.1",
       std::nullopt},
      {"values after =",
       {"--hash-lookup-host=h.example", "--link-query-host=q.example:8920"},
       "h.example",
       "q.example:8920",
       std::nullopt},
      {"the last of two wins",
       {"--link-query-host=a", "--link-query-host=b"},
       none,
       "b",
       std::nullopt},
      {"a link",
       {"bdhd://1|016E2D91F30162F17D6AE5B19F19F09C|a.rmvb"},
       none,
       none,
       "bdhd://1|016E2D91F30162F17D6AE5B19F19F09C|a.rmvb"},
      {"option after the argument",
       {"http://example.org/", "--hash-lookup-host=h"},
       "h",
       none,
       "http://example.org/"},
      {"an argument that looks like an option", {"--", "-x"}, none, none, "-x"},
      {"empty text", {""}, none, none, ""},
  };
  for (const auto& c : cases) {
    QStringList arguments = c.arguments;
    // The parser expects a whole argument list with the program's name first, so each case's list
    // is given one.
    arguments.prepend(QStringLiteral("linkmill"));
    const CommandLine line = ParseCommandLine(arguments);
    // An unset exit_status means the line was accepted and the program goes on.
    EXPECT_FALSE(line.exit_status) << c.name << ": " << line.message;
    EXPECT_EQ(line.hosts.hash_lookup, c.hash_lookup) << c.name;
    EXPECT_EQ(line.hosts.link_query, c.link_query) << c.name;
    EXPECT_EQ(line.input, c.input) << c.name;
    // start_services stays unset in every case, since only --no-start-services sets it.
    EXPECT_EQ(line.hosts.start_services, std::nullopt) << c.name;
  }
  // --no-start-services sets start_services to false and still leaves room for the argument;
  // parallel stays unset until given, in either form.
  const CommandLine no_start = ParseCommandLine({"linkmill", "--no-start-services", "x"});
  EXPECT_EQ(no_start.hosts.start_services, false);
  EXPECT_EQ(no_start.input, QStringLiteral("x"));
  EXPECT_EQ(no_start.hosts.parallel, std::nullopt);
  EXPECT_EQ(ParseCommandLine({"linkmill", "--parallel", "16"}).hosts.parallel, 16);
  EXPECT_EQ(ParseCommandLine({"linkmill", "--parallel=1"}).hosts.parallel, 1);
}

// Help and version exit with 0 even when other words come first; every malformed line exits with
// 2. Ports must lie in 1 to 65535 (so "h:0" fails) and --parallel in 1 to 64 (so 0, 65 and a word
// fail). Each message is checked only for the given substring.
TEST(CommandLineTest, HelpVersionAndWrongLinesOpenNoWindow) {
  const struct {
    QStringList arguments;
    int status;
    const char* message_holds;
  } cases[] = {
      {{"--help"}, 0, "Usage: linkmill [OPTION]... [TEXT|FILE|URL]\n"},
      {{"-h"}, 0, "--hash-lookup-host HOST"},
      {{"bdhd://x", "--help"}, 0, "Exit status"},
      {{"--version"}, 0, "linkmill " LINKMILL_TEST_VERSION "\n"},
      {{"--bogus"}, 2, "linkmill: unknown option '--bogus'\nTry 'linkmill --help'.\n"},
      {{"-x"}, 2, "unknown option '-x'"},
      {{"--hash-lookup-host"}, 2, "Missing value after '--hash-lookup-host'"},
      {{"--version=1"}, 2, "Unexpected value after '--version'"},
      {{"--link-query-host=a b"}, 2, "--link-query-host: 'a b' is no service host: a host name"},
      {{"--hash-lookup-host="}, 2, "--hash-lookup-host: '' is no service host: no host name"},
      {{"--hash-lookup-host=h:0"}, 2, "is no service host: the port is a number from 1 to 65535"},
      {{"--hash-lookup-host=h/x"}, 2, "is no service host"},
      {{"--link-query-host=unix:run/s"}, 2, "is no service host: unix: takes an absolute path"},
      {{"one", "two"}, 2, "one argument at most"},
      {{"--parallel=0"}, 2, "--parallel: '0' is not a number from 1 to 64"},
      {{"--parallel", "65"}, 2, "is not a number from 1 to 64"},
      {{"--parallel", "eight"}, 2, "is not a number from 1 to 64"},
  };
  for (const auto& c : cases) {
    QStringList arguments = c.arguments;
    arguments.prepend(QStringLiteral("linkmill"));
    const CommandLine line = ParseCommandLine(arguments);
    const std::string name = c.arguments.join(' ').toStdString();
    // ASSERT rather than EXPECT: the status is dereferenced on the next line.
    ASSERT_TRUE(line.exit_status) << name;
    EXPECT_EQ(*line.exit_status, c.status) << name;
    EXPECT_NE(line.message.find(c.message_holds), std::string::npos)
        << name << ": " << line.message;
  }
}

// Bytes that decode fully as UTF-8 are converted to GBK text, with a byte order mark dropped;
// anything that fails to decode, such as a cut-off sequence or an encoded surrogate, is kept as it
// is and taken for GBK. Zero bytes are removed from both. A character GBK lacks takes its
// four-byte GB18030 form.
TEST(FileTextTest, ValidUtf8IsConvertedAndAnythingElseIsGbk) {
  const struct {
    const char* name;
    std::string bytes;
    Text want;
  } cases[] = {
      {"empty", "", ""},
      {"ascii", "bdhd://1|A|a.rmvb\r\n", "bdhd://1|A|a.rmvb\r\n"},
      {"utf-8", "\xE6\x9C\xAA\xE7\x9F\xA5\n", "\xCE\xB4\xD6\xAA\n"},
      {"utf-8 with a byte order mark", "\xEF\xBB\xBF\xE6\x9C\xAA", "\xCE\xB4"},
      {"gbk", "\xB2\xE2\xCA\xD4\r\n", "\xB2\xE2\xCA\xD4\r\n"},
      {"utf-8 cut off at the end", "a\xE6\x9C", "a\xE6\x9C"},
      {"utf-8 of a surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"zero bytes in utf-8", std::string("a\0b", 3), "ab"},
      {"zero bytes in gbk", std::string("\xB2\xE2\0\xCA\xD4", 5), "\xB2\xE2\xCA\xD4"},
      {"a character gbk lacks, in its GB18030 form", "\xF0\x9F\x98\x80!", "\x94\x39\xFC\x36!"},
      {"hangul, three bytes that become four",
       "\xED\x83\x9C"
       "01.rmvb",
       "\x83\x35\x8F\x31"
       "01.rmvb"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileBytesToText(c.bytes), c.want) << c.name;
}

// Each test gets a fresh temporary folder, which QTemporaryDir removes when the fixture goes.
class LaunchInputTest : public ::testing::Test {
 protected:
  // A file in the test's own folder holding bytes; returns its path.
  std::string Write(const char* name, const std::string& bytes) {
    // The name is passed as UTF-8 so that a non-ASCII file name, such as the first test's, reaches
    // the file system intact.
    const std::string path = QDir(folder_.path()).filePath(QString::fromUtf8(name)).toStdString();
    // Binary mode, so that "\r\n" and other bytes are written unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  QTemporaryDir folder_;
};

// A readable path or file URL is read and its bytes converted as FileBytesToText does; a link
// argument is percent-decoded (%7C becomes '|', and escaped UTF-8 becomes GBK); any other text,
// including an address, text with percent signs that does not begin as a link, and a path that
// does not exist, is kept as given and converted to GBK.
TEST_F(LaunchInputTest, FilesAreReadLinksDecodedAndOtherTextTakenAsItIs) {
  const std::string utf8 = Write("帖子.txt", "\xE6\x9C\xAA bdhd://1|A|a.rmvb\n");
  const std::string gbk = Write("gbk.txt", "\xB2\xE2 qvod://2|B|b.rmvb\r\n");
  const struct {
    const char* name;
    QString argument;
    Text want;
  } cases[] = {
      {"utf-8 file", QString::fromStdString(utf8), "\xCE\xB4 bdhd://1|A|a.rmvb\n"},
      {"gbk file", QString::fromStdString(gbk), "\xB2\xE2 qvod://2|B|b.rmvb\r\n"},
      {"file url", QUrl::fromLocalFile(QString::fromStdString(gbk)).toString(),
       "\xB2\xE2 qvod://2|B|b.rmvb\r\n"},
      {"link", "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|Velmora01.rmvb",
       "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|Velmora01.rmvb"},
      {"link as a browser escapes it",
       "bdhd://238002442%7C016E2D91F30162F17D6AE5B19F19F09C%7C%E6%9C%AA.rmvb",
       "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|\xCE\xB4.rmvb"},
      {"qvod link", "qvod://1%7CEB2F%7Cb.rmvb%7C", "qvod://1|EB2F|b.rmvb|"},
      {"text keeps its percent signs", "100% bdhd://1%7CA%7Ca", "100% bdhd://1%7CA%7Ca"},
      {"address", "http://example.org/a%20b.html", "http://example.org/a%20b.html"},
      {"chinese text", QStringLiteral("未知"), "\xCE\xB4\xD6\xAA"},
      {"a path that does not exist is text", "/no/such/file.txt", "/no/such/file.txt"},
  };
  for (const auto& c : cases) {
    // None of these arguments sets an error.
    const TextFile input = InputOfArgument(c.argument);
    EXPECT_EQ(input.error, "") << c.name;
    EXPECT_EQ(input.text, c.want) << c.name;
  }
}

// Reading fails here for a folder and for a file URL to nothing, and the error is "path: reason",
// while the text stays empty. A plain path that does not exist is instead taken as text, as in the
// previous test.
TEST_F(LaunchInputTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  const std::string folder = folder_.path().toStdString();
  const std::string missing = folder + "/missing.txt";
  const struct {
    const char* name;
    QString argument;
    std::string want;
  } cases[] = {
      {"a folder", QString::fromStdString(folder), folder + ": Is a directory"},
      {"a file url to nothing", QUrl::fromLocalFile(QString::fromStdString(missing)).toString(),
       missing + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    const TextFile input = InputOfArgument(c.argument);
    EXPECT_EQ(input.error, c.want) << c.name;
    EXPECT_EQ(input.text, "") << c.name;
  }
}

}  // namespace
}  // namespace linkmill
