// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of linkmill-services: both forms of every valued option,
// the commands, and what is refused.
#include "services/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linkmill::services {
namespace {

// The refusal text is dropped here; tests that check it call ParseOptions themselves.
std::optional<Options> Parse(const std::vector<std::string>& args) {
  std::string message;
  return ParseOptions(args, message);
}

// Each valued option is given once as "--name value" and once as "--name=value", and both forms
// must parse alike.
TEST(Options, TakesValuesAfterASpaceOrAnEqualsSign) {
  for (const bool inline_values : {false, true}) {
    // args is taken by value, so each call returns a new list with the option appended in the form
    // under test.
    auto valued = [&](std::vector<std::string> args, const std::string& name,
                      const std::string& value) {
      if (inline_values) {
        args.push_back(name + "=" + value);
      } else {
        args.insert(args.end(), {name, value});
      }
      return args;
    };
    // The brackets around an IPv6 host are not part of it: "[::1]:0" must yield host "::1" and
    // port 0.
    std::vector<std::string> serve = valued({}, "--listen", "[::1]:0");
    for (const auto& [name, value] : {std::pair{"--request-timeout", "7"},
                                      {"--idle-timeout", "3"},
                                      {"--max-per-address", "9"},
                                      {"--idle-exit", "300"},
                                      {"--db", "m.db"}}) {
      serve = valued(serve, name, value);
    }
    std::optional<Options> served = Parse(serve);
    ASSERT_TRUE(served) << inline_values;
    EXPECT_EQ(served->command, Command::kServe);
    EXPECT_EQ(served->host, "::1");
    EXPECT_EQ(served->port, 0);
    EXPECT_EQ(served->limits.request_seconds, 7);
    EXPECT_EQ(served->limits.idle_seconds, 3);
    // per_address is compared with an unsigned value, so the limit is held unsigned.
    EXPECT_EQ(served->limits.per_address, 9u);
    EXPECT_EQ(served->idle_exit, 300);
    EXPECT_EQ(served->db, "m.db");
    // quiet was never given, so it must stay false.
    EXPECT_FALSE(served->quiet);

    // Two valued options come first, then the file operand; in the space form this is import
    // --encoding gbk --db s.db a.tsv.
    std::vector<std::string> import =
        valued(valued({"import"}, "--encoding", "gbk"), "--db", "s.db");
    import.push_back("a.tsv");
    std::optional<Options> imported = Parse(import);
    ASSERT_TRUE(imported) << inline_values;
    EXPECT_EQ(imported->command, Command::kImport);
    EXPECT_EQ(imported->encoding, FileCodePage::kGbk);
    EXPECT_EQ(imported->db, "s.db");
    EXPECT_EQ(imported->file, "a.tsv");
  }
}

TEST(Options, ReadsCommandsAndTheirOperands) {
  struct Case {
    std::vector<std::string> args;
    Command command;
    std::string file;
    std::string db;
    std::optional<FileCodePage> encoding;
  };
  // Cases cover: no arguments means serve; "-" is a file operand; options may come before the
  // command; "--" ends the options, so "--odd.tsv" is a file; --version wins over a command given
  // before it.
  const Case cases[] = {
      {{}, Command::kServe, "", "", std::nullopt},
      {{"import", "-"}, Command::kImport, "-", "", std::nullopt},
      {{"import", "--encoding=utf-8", "a.tsv"}, Command::kImport, "a.tsv", "", FileCodePage::kUtf8},
      {{"import", "--encoding", "gbk", "--db=s.db", "-"},
       Command::kImport,
       "-",
       "s.db",
       FileCodePage::kGbk},
      {{"--db", "s.db", "import", "a.tsv"}, Command::kImport, "a.tsv", "s.db", std::nullopt},
      {{"import", "--", "--odd.tsv"}, Command::kImport, "--odd.tsv", "", std::nullopt},
      {{"export", "--db=s.db"}, Command::kExport, "", "s.db", std::nullopt},
      {{"forget-demo"}, Command::kForgetDemo, "", "", std::nullopt},
      {{"forget-demo", "--db", "s.db"}, Command::kForgetDemo, "", "s.db", std::nullopt},
      {{"--help"}, Command::kHelp, "", "", std::nullopt},
      {{"-h"}, Command::kHelp, "", "", std::nullopt},
      {{"--version"}, Command::kVersion, "", "", std::nullopt},
      {{"export", "--version"}, Command::kVersion, "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // The first argument labels a failing case, or "(none)" for the empty command line.
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    std::optional<Options> options = Parse(c.args);
    ASSERT_TRUE(options) << shown;
    EXPECT_EQ(options->command, c.command) << shown;
    EXPECT_EQ(options->file, c.file) << shown;
    EXPECT_EQ(options->db, c.db) << shown;
    EXPECT_EQ(options->encoding, c.encoding) << shown;
  }
  EXPECT_TRUE(Parse({"--quiet"})->quiet);
  EXPECT_TRUE(Parse({"-q"})->quiet);
  // Without the option the server never ends by itself; 0 says the same.
  EXPECT_EQ(Parse({})->idle_exit, 0);
  // An explicit zero parses the same as leaving the option out.
  EXPECT_EQ(Parse({"--idle-exit=0"})->idle_exit, 0);
}

TEST(Options, HelpAndVersionComeWithTheirText) {
  std::string message;
  // Help is no refusal: parsing succeeds and the help text goes into message.
  ASSERT_TRUE(ParseOptions({"import", "--help"}, message));
  // The mapping file's format is part of the import's help.
  EXPECT_NE(message.find("bdhd<TAB><bdhd hash><TAB><ed2k hash>"), std::string::npos) << message;
  ASSERT_TRUE(ParseOptions({"--version"}, message));
  // rfind from position 0 finds the text only at the start, so this checks that the version line
  // begins with the program's name.
  EXPECT_EQ(message.rfind("linkmill-services ", 0), 0u) << message;
}

// Each refusal with a word its reason must carry.
TEST(Options, RefusesBadUsageWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // Cases cover: an empty value after "=" differs from an empty separate value; 65536 is past the
  // port range; the timeouts start at 1 but --idle-exit at 0, both ending at 86400; server options
  // are refused with other commands; import needs FILE and export takes none; --port is no option.
  const Case cases[] = {
      {{"--db="}, "--db wants a value"},
      // Not a store named "export".
      {{"--db=", "export"}, "--db wants a value"},
      {{"--db", ""}, "--db wants a file name"},
      {{"--listen=127.0.0.1"}, "--listen wants HOST:PORT"},
      {{"--listen", "[::1]:65536"}, "--listen wants HOST:PORT"},
      {{"--request-timeout=86401"}, "from 1 to 86400"},
      {{"--idle-timeout", "1x"}, "--idle-timeout"},
      {{"--max-per-address=0"}, "--max-per-address"},
      {{"--idle-exit=-1"}, "--idle-exit wants a whole number from 0 to 86400"},
      {{"--idle-exit", "86401"}, "from 0 to 86400"},
      {{"forget-demo", "--idle-exit=5"}, "--idle-exit is an option of the server"},
      {{"forget-demo", "extra"}, "extra"},
      {{"import", "--encoding=latin-1", "a.tsv"}, "--encoding: unknown value 'latin-1'"},
      {{"import", "--quiet", "a.tsv"}, "--quiet is an option of the server"},
      {{"--listen=127.0.0.1:1", "export"}, "--listen is an option of the server"},
      {{"import"}, "FILE"},
      {{"export", "-"}, "-"},
      {{"--port", "1"}, "--port"},
  };
  for (const Case& c : cases) {
    std::string message;
    // Every case has at least one argument, so front() is always valid here.
    EXPECT_FALSE(ParseOptions(c.args, message)) << c.args.front();
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.args.front() << ": " << message;
  }
}

}  // namespace
}  // namespace linkmill::services
