// SPDX-License-Identifier: GPL-3.0-or-later
#include "local/user_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "services/temp_dir.h"

namespace linkmill {
namespace {

using services::testing::TempDir;
using services::testing::WriteFile;

// Tests that UserServicesPlaceOf and UserServicesHost choose the socket folder from an environment
// lookup, and that MakePrivateFolder creates or accepts only a real directory of mode 0700. For
// every other case, MakePrivateFolder must return false with an error of the folder path plus a
// reason.
TEST(UserServicesPlaceTest, Table) {
  // The fallback includes the effective uid, so the expected folder is built at run time.
  const std::string fallback = "/tmp/linkmill-" + std::to_string(geteuid());
  const struct {
    std::string name;
    std::map<std::string, std::string> environment;
    std::string want_folder;
  } cases[] = {
      {"runtime folder", {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/run/user/1000/linkmill"},
      {"none", {}, fallback},
      {"empty", {{"XDG_RUNTIME_DIR", ""}}, fallback},
      {"relative", {{"XDG_RUNTIME_DIR", "run"}}, fallback},
  };
  for (const auto& c : cases) {
    // A name missing from the map gives nullopt, which differs from the empty string set in the
    // "empty" case; both must lead to the fallback.
    const Environment environment = [&c](const char* name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    const UserServicesPlace place = UserServicesPlaceOf(environment);
    EXPECT_EQ(place.folder, c.want_folder) << c.name;
    EXPECT_EQ(place.socket, c.want_folder + "/services.sock") << c.name;
    EXPECT_EQ(UserServicesHost(environment), "unix:" + c.want_folder + "/services.sock") << c.name;
  }
}

TEST(MakePrivateFolderTest, Table) {
  TempDir dir;
  mkdir(dir.File("private").c_str(), 0700);
  mkdir(dir.File("open").c_str(), 0700);
  // Calling chmod sets 0711 exactly, whatever the umask; the group and other execute bits must be
  // refused.
  chmod(dir.File("open").c_str(), 0711);
  ASSERT_EQ(symlink(dir.File("private").c_str(), dir.File("link").c_str()), 0);
  WriteFile(dir.File("file"), "");
  // Under umask 0777 a plain mkdir would give mode 0000, so the 0700 checked below must be set
  // explicitly.
  const mode_t umask_before = umask(0777);  // the folder is 0700 whatever the umask
  const struct {
    std::string name, want;
  } cases[] = {
      {"new", ""},
      {"private", ""},
      {"open", ": mode 0711, not 0700"},
      {"link", ": not a folder"},
      {"file", ": not a folder"},
      {"no/parent", ": No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string folder = dir.File(c.name);
    std::string error;
    EXPECT_EQ(MakePrivateFolder(folder, &error), c.want.empty()) << c.name;
    EXPECT_EQ(error, c.want.empty() ? "" : folder + c.want) << c.name;
  }
  umask(umask_before);
  struct stat made {};
  // Using lstat looks at "new" itself, never at a link target.
  ASSERT_EQ(lstat(dir.File("new").c_str(), &made), 0);
  EXPECT_TRUE(S_ISDIR(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace linkmill
