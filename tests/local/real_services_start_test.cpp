// SPDX-License-Identifier: GPL-3.0-or-later
// The real linkmill-services started as the window and the CLI start it: it
// says it is ready on the descriptor it is given once it listens, and a start
// that fails closes the descriptor and leaves its reason.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "links/service_host.h"
#include "local/service_start.h"
#include "services/temp_dir.h"

namespace linkmill {
namespace {

using services::testing::TempDir;
using services::testing::WriteFile;

// Sets a variable of the environment for the life of this object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

bool GoneSoon(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(StartRealServicesTest, ReadyOnItsDescriptorOrGoneWithItsReason) {
  TempDir dir;
  // A data folder that is a file: the services cannot make their store.
  WriteFile(dir.File("file"), "");
  const struct {
    std::string name;
    std::string data_home;    // where the default store goes
    std::string want_reason;  // empty: started
  } cases[] = {
      {"listens", dir.File("data"), ""},
      {"cannot make its store", dir.File("file"),
       "linkmill-services: cannot create " + dir.File("file") + "/linkmill: "},
  };
  int round = 0;
  ChildReaper reaper;
  for (const auto& c : cases) {
    const std::string socket = dir.File("run" + std::to_string(++round)) + "/services.sock";
    ServiceStart start;
    {
      const ScopedEnvironment data_home("XDG_DATA_HOME", c.data_home);
      // A generous bound: a first start fills the demo store.
      start = StartServicesAt("unix:" + socket, {LINKMILL_SERVICES_PROGRAM, 60, 60000, &reaper});
    }
    if (c.want_reason.empty()) {
      ASSERT_EQ(start.outcome, ServiceStart::Outcome::kStarted) << c.name << ": " << start.reason;
      std::string error;
      EXPECT_EQ(ProbeUnixSocket(socket, &error), Liveness::kAccepting) << c.name << ": " << error;
      kill(start.pid, SIGTERM);
      EXPECT_TRUE(GoneSoon(start.pid)) << c.name;
    } else {
      EXPECT_EQ(start.outcome, ServiceStart::Outcome::kFailed) << c.name;
      EXPECT_TRUE(start.reason.starts_with(c.want_reason)) << c.name << ": " << start.reason;
    }
  }
}

}  // namespace
}  // namespace linkmill
