// SPDX-License-Identifier: GPL-3.0-or-later
#include "local/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace linkmill {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A user's and a system's file in a folder of the test's own.
class SettingsTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named from the run's random seed and the test's name, so tests
  // and repeated runs never share files.
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("linkmill-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // Removes the folder with everything written into it, including the FIFO and the directory made
  // by OnlyRegularFilesAreRead.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes text to a file in the test's folder, replacing any earlier content, and returns the
  // full path that ReadSettings is given.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path) << text;
    return path;
  }

  // Builds the places ReadSettings reads from: the map alone answers environment lookups, so the
  // process's real environment never affects a case.
  SettingsPlaces Places(std::map<std::string, std::string> environment, std::string user,
                        std::string system) {
    SettingsPlaces places;
    // The map is captured by value, so the lookup stays valid after Places returns; a name missing
    // from the map reads as unset.
    places.environment = [environment](const char* name) -> std::optional<std::string> {
      const auto it = environment.find(name);
      if (it == environment.end()) return std::nullopt;
      return it->second;
    };
    places.user_file = std::move(user);
    places.system_file = std::move(system);
    return places;
  }

  std::filesystem::path folder_;
};

// Sources are tried in order: options, environment, the user's file, the system's file, then the
// defaults, and each host takes its value from the first source that has it.
TEST_F(SettingsTest, FirstFoundWins) {
  const std::string user = Write("user.conf",
                                 "[services]\nhash_lookup_host = user-hash:1\n"
                                 "link_query_host = user-link:2\n");
  const std::string system = Write("system.conf",
                                   "[services]\nhash_lookup_host = sys-hash:3\n"
                                   "link_query_host = sys-link:4\n");
  // Holds only link_query_host, so the hash host must come from a later source.
  const std::string half = Write("half.conf", "[services]\nlink_query_host = half-link:5\n");
  const std::map<std::string, std::string> environment = {
      {"LINKMILL_HASH_LOOKUP_HOST", "env-hash:6"}, {"LINKMILL_LINK_QUERY_HOST", "env-link:7"}};
  // The expected defaults are computed with an empty environment, matching what ReadSettings falls
  // back to when nothing else gives a value.
  const ServiceHosts defaults = DefaultServiceHosts(Places({}, "", "").environment);
  struct Case {
    std::string name;
    HostOptions options;
    std::map<std::string, std::string> environment;
    std::string user, system;
    ServiceHosts want;
  };
  // In "each value from its own first source", the option gives opt-hash:8, and half.conf gives
  // half-link:5 before the system file is consulted for that value.
  const std::vector<Case> cases = {
      {"options",
       {"opt-hash:8", "opt-link:9", std::nullopt, std::nullopt},
       environment,
       user,
       system,
       {"opt-hash:8", "opt-link:9"}},
      {"environment", {}, environment, user, system, {"env-hash:6", "env-link:7"}},
      {"user's file", {}, {}, user, system, {"user-hash:1", "user-link:2"}},
      {"system's file", {}, {}, "", system, {"sys-hash:3", "sys-link:4"}},
      {"defaults", {}, {}, "", "", defaults},
      {"a missing file is passed over",
       {},
       {},
       (folder_ / "none.conf").string(),
       system,
       {"sys-hash:3", "sys-link:4"}},
      {"each value from its own first source",
       {"opt-hash:8", std::nullopt, std::nullopt, std::nullopt},
       {},
       half,
       system,
       {"opt-hash:8", "half-link:5"}},
      {"one value in the environment",
       {},
       {{"LINKMILL_LINK_QUERY_HOST", "env-link:7"}},
       "",
       "",
       {defaults.hash_lookup, "env-link:7"}},
  };
  // Well-formed sources and a missing file must leave no warnings at all.
  for (const Case& c : cases) {
    const Settings got = ReadSettings(c.options, Places(c.environment, c.user, c.system));
    EXPECT_EQ(got.hosts.hash_lookup, c.want.hash_lookup) << c.name;
    EXPECT_EQ(got.hosts.link_query, c.want.link_query) << c.name;
    EXPECT_THAT(got.warnings, IsEmpty()) << c.name;
  }
}

// A malformed file or value is reported with where it stands, and the next
// source gives the value; the program starts all the same.
TEST_F(SettingsTest, MalformedSourcesAreReportedAndPassedOver) {
  const std::string bad_value = Write("bad-value.conf",
                                      "# comment\n[services]\nhash_lookup_host = has space:1\n"
                                      "link_query_host = host:99999\ncolour = blue\n");
  const std::string bad_line = Write("bad-line.conf", "[services]\nthis is no setting\n");
  const std::string system = Write("system.conf",
                                   "[services]\nhash_lookup_host = sys-hash:3\n"
                                   "link_query_host = sys-link:4\n");
  // Both malformed values are passed over, so each host comes from the system file. The unknown
  // setting only warns.
  const Settings values = ReadSettings({}, Places({}, bad_value, system));
  EXPECT_EQ(values.hosts.hash_lookup, "sys-hash:3");
  EXPECT_EQ(values.hosts.link_query, "sys-link:4");
  EXPECT_THAT(values.warnings,
              ElementsAre(bad_value + ":3: \"has space:1\" is no service host (a host name holds "
                                      "no blanks, control characters or any of / ? # @ \\ [ ]); "
                                      "passed over",
                          bad_value + ":4: \"host:99999\" is no service host (the port is a "
                                      "number from 1 to 65535); passed over",
                          bad_value + ":5: unknown setting \"colour\""));

  // A line that is neither a section nor "key = value" is reported and skipped; the other values
  // still come from the system file.
  const Settings line = ReadSettings({}, Places({}, bad_line, system));
  EXPECT_EQ(line.hosts.hash_lookup, "sys-hash:3");
  EXPECT_THAT(line.warnings, ElementsAre(bad_line + ":2: not a line of an INI file"));

  const Settings environment =
      ReadSettings({}, Places({{"LINKMILL_HASH_LOOKUP_HOST", "http://x/"}}, "", system));
  EXPECT_EQ(environment.hosts.hash_lookup, "sys-hash:3");
  EXPECT_THAT(
      environment.warnings,
      ElementsAre("LINKMILL_HASH_LOOKUP_HOST: \"http://x/\" is no service host (the port is a "
                  "number from 1 to 65535); passed over"));
}

// Whether to start services and their idle time follow the same order; a
// malformed value is reported where it stands and the next source decides.
TEST_F(SettingsTest, StartingServices) {
  const std::string user =
      Write("user.conf", "[services]\nstart_services = false\nidle_exit = 10\n");
  const std::string system =
      Write("system.conf", "[services]\nstart_services = yes\nidle_exit = 20\n");
  const std::string bad = Write("bad.conf", "[services]\nstart_services = maybe\nidle_exit = -1\n");
  struct Case {
    std::string name;
    std::optional<bool> option;
    std::map<std::string, std::string> environment;
    std::string user, system;
    bool want_start;
    int want_idle;
    std::vector<std::string> want_warnings;
  };
  // Each setting resolves on its own. In "the option", the option false beats the environment's
  // "1", while idle 10 still comes from the user's file. With no source at all, starting is on
  // with 300 seconds.
  const std::vector<Case> cases = {
      {"defaults", {}, {}, "", "", true, 300, {}},
      {"the option", false, {{"LINKMILL_START_SERVICES", "1"}}, user, system, false, 10, {}},
      {"environment 0", {}, {{"LINKMILL_START_SERVICES", "0"}}, "", system, false, 20, {}},
      {"environment no", {}, {{"LINKMILL_START_SERVICES", "no"}}, "", "", false, 300, {}},
      {"environment FALSE", {}, {{"LINKMILL_START_SERVICES", "FALSE"}}, "", "", false, 300, {}},
      {"environment off", {}, {{"LINKMILL_START_SERVICES", "off"}}, "", system, false, 20, {}},
      {"environment On", {}, {{"LINKMILL_START_SERVICES", "On"}}, user, "", true, 10, {}},
      {"environment Yes", {}, {{"LINKMILL_START_SERVICES", "Yes"}}, user, "", true, 10, {}},
      {"file OFF",
       {},
       {},
       Write("off.conf", "[services]\nstart_services = OFF\n"),
       system,
       false,
       20,
       {}},
      {"environment true over the user's file",
       {},
       {{"LINKMILL_START_SERVICES", "true"}, {"LINKMILL_SERVICES_IDLE_EXIT", "0"}},
       user,
       system,
       true,
       0,
       {}},
      {"user's file", {}, {}, user, system, false, 10, {}},
      {"system's file", {}, {}, "", system, true, 20, {}},
      {"malformed environment",
       {},
       {{"LINKMILL_START_SERVICES", "maybe"}, {"LINKMILL_SERVICES_IDLE_EXIT", "86401"}},
       user,
       "",
       false,
       10,
       {"LINKMILL_START_SERVICES: \"maybe\" is not true or false (1/0, yes/no, on/off); passed "
        "over",
        "LINKMILL_SERVICES_IDLE_EXIT: \"86401\" is not a number of seconds from 0 to 86400; "
        "passed over"}},
      {"malformed file",
       {},
       {},
       bad,
       system,
       true,
       20,
       {bad + ":2: \"maybe\" is not true or false (1/0, yes/no, on/off); passed over",
        bad + ":3: \"-1\" is not a number of seconds from 0 to 86400; passed over"}},
  };
  // Warnings are compared exactly and in order: environment warnings come before file warnings, as
  // in "malformed environment".
  for (const Case& c : cases) {
    HostOptions options;
    options.start_services = c.option;
    const Settings got = ReadSettings(options, Places(c.environment, c.user, c.system));
    EXPECT_EQ(got.start_services, c.want_start) << c.name;
    EXPECT_EQ(got.services_idle_exit, c.want_idle) << c.name;
    EXPECT_EQ(got.warnings, c.want_warnings) << c.name;
  }
}

// The requests in flight a convert keeps: first found wins, from 1 to 64.
TEST_F(SettingsTest, Parallel) {
  // The default is 8; 64 is accepted at the top of the range, while 65 and 0 fall outside 1..64
  // and are passed over.
  const std::string user = Write("user.conf", "[services]\nparallel = 4\n");
  const std::string system = Write("system.conf", "[services]\nparallel = 12\n");
  const std::string bad = Write("bad.conf", "[services]\nparallel = 0\n");
  struct Case {
    std::string name;
    std::optional<int> option;
    std::map<std::string, std::string> environment;
    std::string user, system;
    int want;
    std::vector<std::string> want_warnings;
  };
  // In the last case, both the environment and the user's file are rejected, so the system's 12
  // wins, with one warning for each.
  const std::vector<Case> cases = {
      {"default", {}, {}, "", "", 8, {}},
      {"the option", 2, {{"LINKMILL_PARALLEL", "3"}}, user, system, 2, {}},
      {"environment", {}, {{"LINKMILL_PARALLEL", "64"}}, user, system, 64, {}},
      {"user's file", {}, {}, user, system, 4, {}},
      {"system's file", {}, {}, "", system, 12, {}},
      {"malformed environment and file",
       {},
       {{"LINKMILL_PARALLEL", "65"}},
       bad,
       system,
       12,
       {"LINKMILL_PARALLEL: \"65\" is not a number from 1 to 64; passed over",
        bad + ":2: \"0\" is not a number from 1 to 64; passed over"}},
  };
  for (const Case& c : cases) {
    HostOptions options;
    options.parallel = c.option;
    const Settings got = ReadSettings(options, Places(c.environment, c.user, c.system));
    EXPECT_EQ(got.parallel, c.want) << c.name;
    EXPECT_EQ(got.warnings, c.want_warnings) << c.name;
  }
}

// Only regular files are read: anything else in a file's place is reported
// and passed over without a byte read, so nothing waits on a FIFO.
TEST_F(SettingsTest, OnlyRegularFilesAreRead) {
  // A FIFO with no writer would block an open for reading, so the user path is checked before
  // reading. The directory and /dev/zero must be refused the same way.
  const std::string system = Write("system.conf", "[services]\nhash_lookup_host = sys-hash:3\n");
  const std::string fifo = (folder_ / "fifo.conf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = (folder_ / "dir.conf").string();
  std::filesystem::create_directory(directory);
  const struct {
    std::string name, user;
  } cases[] = {
      {"a FIFO without a writer", fifo},
      {"a directory", directory},
      {"a device", "/dev/zero"},
  };
  for (const auto& c : cases) {
    const Settings got = ReadSettings({}, Places({}, c.user, system));
    EXPECT_EQ(got.hosts.hash_lookup, "sys-hash:3") << c.name;
    // Exactly one warning, naming the path, and the system file still supplies the hash host.
    EXPECT_THAT(got.warnings, ElementsAre(c.user + ": not a regular file; passed over")) << c.name;
  }
}

// inih's buffer holds 198 bytes of a line: a longer one is reported with its
// own line number and passed over whole, and later lines keep their numbers.
// Read in pieces, the end of the long comment here would be a setting.
TEST_F(SettingsTest, LongLinesArePassedOverWhole) {
  // "hash_lookup_host = " is 19 bytes. So 19 + 177 'h' + 2 for ":1" gives a line of exactly 198
  // bytes, the longest one kept.
  const std::string fits = "hash_lookup_host = " + std::string(198 - 19 - 2, 'h') + ":1";
  const std::string file =
      Write("long.conf", "[services]\n#" + std::string(198, 'x') + "hash_lookup_host = evil:1\n" +
                             "link_query_host = " + std::string(200, 'q') + ":1\n" +
                             "start_services = maybe\n" + fits + "\n");
  const Settings got = ReadSettings({}, Places({}, file, ""));
  EXPECT_EQ(got.hosts.hash_lookup, fits.substr(19));
  // The too-long link_query_host line is dropped, and there is no system file, so the default
  // applies.
  EXPECT_EQ(got.hosts.link_query, DefaultServiceHosts(Places({}, "", "").environment).link_query);
  EXPECT_THAT(got.warnings,
              ElementsAre(file + ":2: a line longer than 198 bytes; passed over",
                          file + ":3: a line longer than 198 bytes; passed over",
                          file + ":4: \"maybe\" is not true or false (1/0, yes/no, on/off); "
                                 "passed over"));
}

// The default hosts stand for the user's own socket, found at run time.
TEST_F(SettingsTest, DefaultsAreTheUsersOwnSocket) {
  // A build with a compiled-in hash host has other defaults, so the socket check does not apply
  // there.
  if (!std::string_view(LINKMILL_HASH_LOOKUP_HOST).empty()) GTEST_SKIP() << "built with a host";
  // With XDG_RUNTIME_DIR set to /run/user/1000, both hosts become
  // unix:/run/user/1000/linkmill/services.sock, so one socket serves both lookups.
  const Settings got = ReadSettings({}, Places({{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "", ""));
  EXPECT_EQ(got.hosts.hash_lookup, "unix:/run/user/1000/linkmill/services.sock");
  EXPECT_EQ(got.hosts.link_query, "unix:/run/user/1000/linkmill/services.sock");
}

}  // namespace
}  // namespace linkmill
