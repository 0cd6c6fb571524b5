// SPDX-License-Identifier: GPL-3.0-or-later
// Every help of linkmill-cli and linkmill-services: in the one shape, in
// plain words, each with what applies to its command and nothing else.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "services/options.h"

namespace linkmill {
namespace {

enum class Program { kCli, kServices };

// Help reads the help text from the message that ParseOptions fills. A help request must count as
// a successful parse, so a false result fails the test and shows the message; either way the
// message is what the cases check.
std::string Help(Program program, const std::vector<std::string>& args) {
  std::string message;
  // Both parsers take the same arguments and message out-parameter. Only whether a result came
  // back matters here; the parsed options are dropped.
  const bool parsed = program == Program::kCli ? ParseOptions(args, message).has_value()
                                               : services::ParseOptions(args, message).has_value();
  EXPECT_TRUE(parsed) << message;
  return message;
}

// Columns on a terminal: a CJK character takes two.
std::size_t Columns(const std::string& line) {
  std::size_t columns = 0;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    // A byte not of the form 10xxxxxx starts a character. A lead byte of 0xE0 or more, the start
    // of a three- or four-byte form, counts two columns, so "中a" (E4 B8 AD 61) is 2 + 1 = 3.
    if ((byte & 0xC0) != 0x80) columns += byte >= 0xE0 ? 2 : 1;
  }
  return columns;
}

TEST(Help, EveryCommandsHelpSaysWhatAppliesInPlainWords) {
  struct Case {
    Program program;
    std::vector<std::string> args;
    std::string usage;  // the first line
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  };
  // Each case pins the usage line exactly and requires each text in shown to appear and each in
  // not_shown to be absent; for example, filter's help must leave out the host options that only
  // convert takes.
  const Case cases[] = {
      {Program::kCli,
       {"--help"},
       "Usage: linkmill-cli COMMAND [OPTION]...",
       {"Commands:", "  filter", "  analyze", "  convert", "--version", "Exit status:"},
       {"--encoding", "Service hosts"}},
      {Program::kCli,
       {"filter", "--help"},
       "Usage: linkmill-cli filter [OPTION]... [FILE]...",
       {"  FILE...", "--encoding gbk|utf-8", "--rows", "--state",
        "not with --csv, --state or --tsv", "not with --csv, --rows or --tsv", "--tsv", "--csv",
        "--max-input SIZE", "--crlf", "--state prints"},
       {"--hash-lookup-host", "--no-start-services", "Service hosts", "linkmill-services"}},
      {Program::kCli,
       {"analyze", "-h"},
       "Usage: linkmill-cli analyze [OPTION]... [ADDRESS]",
       {"  ADDRESS", "--encoding gbk|utf-8"},
       {"--hash-lookup-host", "Service hosts"}},
      {Program::kCli,
       {"convert", "--help"},
       "Usage: linkmill-cli convert [OPTION]... [FILE]...",
       {"--hash-lookup-host HOST", "--link-query-host HOST", "--no-start-services", "Service hosts",
        "LINKMILL_START_SERVICES"},
       {}},
      {Program::kServices,
       {"--help"},
       "Usage: linkmill-services [OPTION]... [COMMAND]",
       {"  import", "  export", "  forget-demo", "--listen", "--db FILE", "-q, --quiet"},
       {"Nothing is imported", "--encoding"}},
      {Program::kServices,
       {"import", "--help"},
       "Usage: linkmill-services import [OPTION]... FILE",
       {"--db FILE", "--encoding gbk|utf-8", "bdhd<TAB><bdhd hash><TAB><ed2k hash>",
        "Nothing is imported"},
       {"--listen", "--quiet"}},
      {Program::kServices,
       {"export", "--help"},
       "Usage: linkmill-services export [OPTION]...",
       {"--db FILE", "The store is"},
       {"Nothing is imported", "--encoding", "--listen"}},
      {Program::kServices,
       {"forget-demo", "--help"},
       "Usage: linkmill-services forget-demo [OPTION]...",
       {"--db FILE", "The store is"},
       {"Nothing is imported", "--encoding", "--listen"}},
  };
  // What the option library says of itself when left to its own words.
  const std::vector<std::string> internals = {
      "ENUM", "Excludes", "Needs:", "REQUIRED", "TEXT", "->", "{", "SUBCOMMAND", "POSITIONALS"};
  for (const Case& c : cases) {
    const std::string help = Help(c.program, c.args);
    // This only labels the output of a failing check with the first argument, as "filter: ...".
    const std::string shown = c.args.front() + ": " + help;
    std::istringstream lines(help);
    std::string usage, summary, line;
    // The usage line and the summary are read off the stream first, so only the lines after them
    // meet the 80-column check.
    std::getline(lines, usage);
    std::getline(lines, summary);
    EXPECT_EQ(usage, c.usage) << shown;
    // One sentence on what the command does.
    EXPECT_TRUE(!summary.empty() && summary.back() == '.') << shown;
    while (std::getline(lines, line)) EXPECT_LE(Columns(line), 80u) << line;
    // The search runs over the whole help rather than line by line, so a text may match inside a
    // longer one; the two leading spaces of "  filter" tie it to an indented list entry.
    for (const std::string& text : c.shown) EXPECT_NE(help.find(text), std::string::npos) << text;
    for (const std::string& text : c.not_shown)
      EXPECT_EQ(help.find(text), std::string::npos) << text;
    // The library's own words are banned from every help, whatever the case lists.
    for (const std::string& text : internals) EXPECT_EQ(help.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace linkmill
