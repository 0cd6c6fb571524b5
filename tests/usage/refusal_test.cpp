// SPDX-License-Identifier: GPL-3.0-or-later
// A refused command line says what was wrong in the programs' own words and
// points at the help of the command it was for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "services/options.h"

namespace linkmill {
namespace {

// Each case must be refused with exactly the message in want. It names the wrong word, adds a near
// suggestion or else the list of commands, and ends by pointing at the help of the command already
// read: filter's help after "filter", the program's own help before any command.
TEST(Refusal, NamesTheWordAndSuggestsOrLists) {
  struct Case {
    bool services;
    std::vector<std::string> args;
    std::string want;
  };
  // The leading newline puts the pointer to the help on a line of its own after the reason.
  const std::string cli_help = "\nTry 'linkmill-cli --help'.";
  const std::string filter_help = "\nTry 'linkmill-cli filter --help'.";
  const Case cases[] = {
      {false, {}, "no command given (commands: filter, analyze, convert)" + cli_help},
      {false,
       {"fitler", "post.txt"},
       "unknown command 'fitler' (did you mean 'filter'?)" + cli_help},
      {false,
       {"frobnicate"},
       "unknown command 'frobnicate' (commands: filter, analyze, convert)" + cli_help},
      {false, {"--frobnicate"}, "unknown option '--frobnicate'" + cli_help},
      {false,
       {"filter", "--encodng=gbk"},
       "unknown option '--encodng' (did you mean '--encoding'?)" + filter_help},
      {false,
       {"filter", "--encoding", "latin1"},
       "--encoding: unknown value 'latin1' (allowed: gbk, utf-8)" + filter_help},
      {false, {"filter", "--encoding"}, "--encoding wants a value (gbk|utf-8)" + filter_help},
      {false,
       {"filter", "--rows", "--state"},
       "--rows and --state cannot be given together" + filter_help},
      // A host option belongs to convert alone.
      {false,
       {"filter", "--hash-lookup-host", "h:1"},
       "unknown option '--hash-lookup-host'" + filter_help},
      {false,
       {"analyze", "http://a/", "http://b/"},
       "unexpected argument 'http://b/'\nTry 'linkmill-cli analyze --help'."},
      {true,
       {"exprot"},
       "unknown command 'exprot' (did you mean 'export'?)\nTry 'linkmill-services --help'."},
      {true,
       {"import", "--encoding=latin-1", "a.tsv"},
       "--encoding: unknown value 'latin-1' (allowed: gbk, utf-8)\n"
       "Try 'linkmill-services import --help'."},
      {true,
       {"export", "--quiet"},
       "--quiet is an option of the server, not of export\n"
       "Try 'linkmill-services export --help'."},
      {true, {"--db=", "export"}, "--db wants a value after =\nTry 'linkmill-services --help'."},
  };
  for (const Case& c : cases) {
    std::string message;
    const bool parsed = c.services ? services::ParseOptions(c.args, message).has_value()
                                   : ParseOptions(c.args, message).has_value();
    // On a wrongly accepted command line, the expected refusal is printed so the failing case is
    // plain.
    EXPECT_FALSE(parsed) << c.want;
    EXPECT_EQ(message, c.want);
  }
}

// A host is checked where it is read: as an option, a wrong one is a wrong
// command line that says why.
TEST(Refusal, AServiceHostOptionMustBeAHost) {
  struct Case {
    std::string host;
    bool ok;
  };
  // Each host is refused for a stated reason: "h:0" because a client cannot ask port 0, "h:port"
  // because the port is no number, "" because there is no host name.
  const Case cases[] = {
      {"127.0.0.1:8920", true}, {"lookup.example", true}, {"foo bar", false}, {"h:0", false},
      {"h:65536", false},       {"h:port", false},        {"", false},
  };
  for (const Case& c : cases) {
    // Both host options of convert must take and refuse the same hosts.
    for (const char* option : {"--hash-lookup-host", "--link-query-host"}) {
      std::string message;
      const bool parsed = ParseOptions({"convert", option, c.host}, message).has_value();
      EXPECT_EQ(parsed, c.ok) << option << " " << c.host << ": " << message;
      if (!c.ok) {
        // rfind from position 0 tests for a prefix, so the message must begin with the option and
        // the quoted host, as "--hash-lookup-host: 'h:0'", or "--link-query-host: ''" for the
        // empty host.
        EXPECT_EQ(message.rfind(std::string(option) + ": '" + c.host + "'", 0), 0u) << message;
      }
    }
  }
}

}  // namespace
}  // namespace linkmill
