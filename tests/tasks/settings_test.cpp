// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
  // The folder's name joins the run's random seed and the test's name, so each test writes into a
  // folder of its own and never reads files another test left behind.
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("linkmill-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // Deletes the folder with every file Write put in it, so no test finds stale files from an
  // earlier one.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes text to a file of that name in the test's folder and returns its full path. The stream
  // is a temporary, so it is closed and the file complete before ReadSettings opens it.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path) << text;
    return path;
  }

  // Builds the places ReadSettings looks in. The environment becomes a lookup into a copy of the
  // map held by the lambda, so the copy outlives this call, and a name the map lacks reads as
  // unset. Cases pass an empty path to leave a file out.
  SettingsPlaces Places(std::map<std::string, std::string> environment, std::string user,
                        std::string system) {
    SettingsPlaces places;
    places.environment = [environment](const char* name) -> std::optional<std::string> {
      const auto it = environment.find(name);
      if (it == environment.end()) return std::nullopt;
      return it->second;
    };
    places.user_file = std::move(user);
    places.system_file = std::move(system);
    return places;
  }

  // Set in SetUp and removed in TearDown; every path Write returns lies inside it.
  std::filesystem::path folder_;
};

// Each case leaves out the sources above the one it expects, which traces the order: options,
// environment, user's file, system's file, defaults. Every case here is well formed, so none may
// give a warning.
TEST_F(SettingsTest, FirstFoundWins) {
  const std::string user = Write("user.conf",
                                 "[services]\nhash_lookup_host = user-hash:1\n"
                                 "link_query_host = user-link:2\n");
  const std::string system = Write("system.conf",
                                   "[services]\nhash_lookup_host = sys-hash:3\n"
                                   "link_query_host = sys-link:4\n");
  // Sets only link_query_host, so a read of it must take hash_lookup_host from a later source.
  const std::string half = Write("half.conf", "[services]\nlink_query_host = half-link:5\n");
  const std::map<std::string, std::string> environment = {
      {"LINKMILL_HASH_LOOKUP_HOST", "env-hash:6"}, {"LINKMILL_LINK_QUERY_HOST", "env-link:7"}};
  // Taken from the code rather than spelled out, so the defaults cases hold whatever the default
  // hosts are.
  const ServiceHosts defaults = DefaultServiceHosts();
  struct Case {
    std::string name;
    // Filled in the cases as hash lookup host, link query host, then two further settings left
    // unset.
    HostOptions options;
    std::map<std::string, std::string> environment;
    std::string user, system;
    ServiceHosts want;
  };
  // In the mixed case the option sets only the hash host and half.conf only the link host, so the
  // result is {opt-hash:8, half-link:5} and the system file's sys-link:4 is never used. In the
  // missing-file case a path that does not exist is passed over with no warning.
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
  // Places is rebuilt for every case, so each read sees only that case's environment and files.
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
  // The comment and the section header come first, so the three bad entries sit on the file's
  // third, fourth and fifth lines: a host with a space, a port above 65535, and a key the reader
  // does not know.
  const std::string bad_value = Write("bad-value.conf",
                                      "# comment\n[services]\nhash_lookup_host = has space:1\n"
                                      "link_query_host = host:99999\ncolour = blue\n");
  const std::string bad_line = Write("bad-line.conf", "[services]\nthis is no setting\n");
  const std::string system = Write("system.conf",
                                   "[services]\nhash_lookup_host = sys-hash:3\n"
                                   "link_query_host = sys-link:4\n");
  // Both hosts in the user's file are refused, so each value falls through to the system's file.
  const Settings values = ReadSettings({}, Places({}, bad_value, system));
  EXPECT_EQ(values.hosts.hash_lookup, "sys-hash:3");
  EXPECT_EQ(values.hosts.link_query, "sys-link:4");
  // Warnings come in file order, each prefixed with path and line; an unknown key is reported but
  // has no value to pass over.
  EXPECT_THAT(values.warnings,
              ElementsAre(bad_value + ":3: \"has space:1\" is not host[:port]; passed over",
                          bad_value + ":4: \"host:99999\" is not host[:port]; passed over",
                          bad_value + ":5: unknown setting \"colour\""));

  // A line with no key and value is reported as such, and the system's file still supplies the
  // hosts.
  const Settings line = ReadSettings({}, Places({}, bad_line, system));
  EXPECT_EQ(line.hosts.hash_lookup, "sys-hash:3");
  EXPECT_THAT(line.warnings, ElementsAre(bad_line + ":2: not a line of an INI file"));

  // An environment value is checked like one from a file; its warning names the variable where a
  // file's would give path and line.
  const Settings environment =
      ReadSettings({}, Places({{"LINKMILL_HASH_LOOKUP_HOST", "http://x/"}}, "", system));
  EXPECT_EQ(environment.hosts.hash_lookup, "sys-hash:3");
  EXPECT_THAT(
      environment.warnings,
      ElementsAre("LINKMILL_HASH_LOOKUP_HOST: \"http://x/\" is not host[:port]; passed over"));
}

// Whether to start services and their idle time follow the same order; a
// malformed value is reported where it stands and the next source decides.
TEST_F(SettingsTest, StartingServices) {
  // The user's file and the system's file disagree on both settings, so each case shows which of
  // them was read.
  const std::string user =
      Write("user.conf", "[services]\nstart_services = false\nidle_exit = 10\n");
  const std::string system =
      Write("system.conf", "[services]\nstart_services = yes\nidle_exit = 20\n");
  // Both values are refused: maybe is neither true nor false, and -1 lies below 0.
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
  // The option covers only start_services. In the option case it gives false over the
  // environment's 1, while idle_exit still comes from the user's file as 10. The environment reads
  // 0, no and FALSE as false, and 0 seconds is in range. 86401 is one past 86400, so in that case
  // the user's file decides both values. The start_services warning comes before the idle_exit
  // one.
  const std::vector<Case> cases = {
      {"defaults", {}, {}, "", "", true, 300, {}},
      {"the option", false, {{"LINKMILL_START_SERVICES", "1"}}, user, system, false, 10, {}},
      {"environment 0", {}, {{"LINKMILL_START_SERVICES", "0"}}, "", system, false, 20, {}},
      {"environment no", {}, {{"LINKMILL_START_SERVICES", "no"}}, "", "", false, 300, {}},
      {"environment FALSE", {}, {{"LINKMILL_START_SERVICES", "FALSE"}}, "", "", false, 300, {}},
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
       {"LINKMILL_START_SERVICES: \"maybe\" is not true or false; passed over",
        "LINKMILL_SERVICES_IDLE_EXIT: \"86401\" is not a number of seconds from 0 to 86400; "
        "passed over"}},
      {"malformed file",
       {},
       {},
       bad,
       system,
       true,
       20,
       {bad + ":2: \"maybe\" is not true or false; passed over",
        bad + ":3: \"-1\" is not a number of seconds from 0 to 86400; passed over"}},
  };
  // Only start_services is set among the options. Warnings are compared whole, so an extra or
  // reordered warning fails the case.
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
  const std::string user = Write("user.conf", "[services]\nparallel = 4\n");
  const std::string system = Write("system.conf", "[services]\nparallel = 12\n");
  // 0 lies below the lowest allowed value of 1.
  const std::string bad = Write("bad.conf", "[services]\nparallel = 0\n");
  struct Case {
    std::string name;
    std::optional<int> option;
    std::map<std::string, std::string> environment;
    std::string user, system;
    int want;
    std::vector<std::string> want_warnings;
  };
  // With no source the value is 8. 64, the top of the range, is accepted and 65 is refused. The
  // environment's warning precedes the file's, and the system's 12 wins.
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

// Accepted: a name or address with an optional port from 1 to 65535, a bracketed IPv6 address
// included. Refused: an empty host or port, port 0 or 65536, a non-digit in the port, whitespace,
// a scheme or a slash.
TEST(IsServiceHostTest, Table) {
  const struct {
    const char* host;
    bool want;
  } cases[] = {
      {"127.0.0.1:8920", true}, {"lookup.example.net", true},
      {"[::1]:8920", true},     {"h:1", true},
      {"h:65535", true},        {"", false},
      {":8920", false},         {"h:0", false},
      {"h:65536", false},       {"h:", false},
      {"h:8x", false},          {"a b:1", false},
      {"http://h", false},      {"h/x:1", false},
      {"h\t:1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsServiceHost(c.host), c.want) << c.host;
}

}  // namespace
}  // namespace linkmill
