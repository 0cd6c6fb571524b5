// SPDX-License-Identifier: GPL-3.0-or-later
#include "local/service_start.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "local/user_services.h"
#include "services/temp_dir.h"
#include "support/raw_test_server.h"
#include "tasks/convert_task.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

using services::testing::TempDir;
using services::testing::WriteFile;

TEST(IsLoopbackHostTest, Table) {
  const struct {
    const char* host;
    bool want;
  } cases[] = {
      {"127.0.0.1:8920", true},
      {"127.0.0.1", true},
      {"127.255.3.4:1", true},
      {"localhost:8920", true},
      {"LocalHost", true},
      {"[::1]:8920", true},
      {"::1", true},
      {"[::1]", true},
      {"128.0.0.1:8920", false},
      {"10.0.0.1:8920", false},
      {"0.0.0.0:8920", false},
      {"[::]:8920", false},
      {"[::2]:8920", false},
      {"localhost.example:1", false},
      {"mylocalhost:1", false},
      {"127.0.0.1.example:1", false},
      {"lookup.example.net:8920", false},
      {"127.1:8920", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.want) << c.host;
}

// A conversion asks its starter about the user's own socket and each
// loopback host once, before its first request, and only when it has a row
// to convert; other hosts are never started. The row with a short hash makes no request, so no host
// here is ever asked anything.
TEST(RunConvertStartsServicesTest, OnlyLoopbackHostsOnceEach) {
  const LinkRow no_request = {"", "BDHD", "z.rmvb", "rmvb", "9 B", "ABC", "bdhd://9|ABC|z.rmvb"};
  const LinkRow converted = {"", "ED2K", "w.avi", "avi", "1 B", "", "ed2k://|file|w.avi|1|0|/"};
  const Text own = UserServicesHost(ProcessEnvironment());
  struct Case {
    std::string name;
    ServiceHosts hosts;
    std::vector<LinkRow> rows;
    std::vector<Text> want;
  };
  const std::vector<Case> cases = {
      {"one host for both", {"127.0.0.1:8920", "127.0.0.1:8920"}, {no_request}, {"127.0.0.1:8920"}},
      {"two loopback hosts",
       {"localhost:8920", "[::1]:8921"},
       {no_request, no_request},
       {"localhost:8920", "[::1]:8921"}},
      {"one host elsewhere",
       {"lookup.example.net:8920", "127.0.0.1:8920"},
       {no_request},
       {"127.0.0.1:8920"}},
      {"both elsewhere", {"192.0.2.1:8920", "lookup.example.net"}, {no_request}, {}},
      {"the user's own socket", {own, own}, {no_request}, {own}},
      {"another socket", {"unix:/run/other.sock", own}, {no_request}, {own}},
      {"no rows", {"127.0.0.1:8920", "127.0.0.1:8920"}, {}, {}},
      {"nothing left to convert", {"127.0.0.1:8920", "127.0.0.1:8920"}, {converted}, {}},
  };
  for (const Case& c : cases) {
    MemoryControls controls;
    controls.AppendRows(c.rows);
    std::vector<Text> started;
    ConvertOptions options;
    options.start_services = [&](const Text& host) {
      started.push_back(host);
      return true;
    };
    RunConvert(controls, c.hosts, options);
    EXPECT_EQ(started, c.want) << c.name;
  }
}

// A port of 127.0.0.1 that nothing listens on just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Whether process pid is gone, reaped as well, within a generous bound.
bool GoneSoon(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string ReadWhole(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Stand-ins for linkmill-services: shell scripts under its name that note
// their id and arguments, say what a case needs and behave as it needs.
// Ready is what a script says it is on descriptor 3 once it listens.
constexpr const char* kSayReady = "echo \"$2\" >&3\nexec 3>&-\n";

class FakeServicesProgram {
 public:
  explicit FakeServicesProgram(const std::string& body) {
    WriteFile(program(), "#!/bin/sh\necho \"$$ $*\" > " + dir_.File("args") + "\n" + body);
    chmod(program().c_str(), 0700);
  }
  std::string program() const { return dir_.File("linkmill-services"); }
  // Its id and arguments, once it has run.
  std::string Args() const { return ReadWhole(dir_.File("args")); }
  pid_t Pid() const { return static_cast<pid_t>(std::atol(Args().c_str())); }

 private:
  TempDir dir_;
};

TEST(StartServicesAtTest, StartsWhereNothingListensAndReapsItsChild) {
  TempDir dir;
  for (const std::string& host : {"127.0.0.1:" + std::to_string(FreePort()),
                                  "unix:" + dir.File("linkmill") + "/services.sock"}) {
    FakeServicesProgram fake(std::string(kSayReady) + "exec sleep 60\n");

    ChildReaper reaper;
    const ServiceStart start = StartServicesAt(host, {fake.program(), 7, 3000, &reaper});

    ASSERT_EQ(start.outcome, ServiceStart::Outcome::kStarted) << host << ": " << start.reason;
    EXPECT_GT(start.pid, 0);
    const std::string args = fake.Args();
    EXPECT_EQ(args.substr(args.find(' ') + 1),
              "--listen " + host + " --quiet --idle-exit 7 --ready-fd 3\n");
    // Its own session: a terminal's Ctrl+C for the starting program misses it.
    EXPECT_EQ(getsid(start.pid), start.pid);
    kill(start.pid, SIGKILL);
    EXPECT_TRUE(GoneSoon(start.pid)) << "the ended services stay a zombie";
  }
  // The socket's folder was made for this user alone.
  struct stat folder {};
  ASSERT_EQ(lstat(dir.File("linkmill").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

// The reaper's threads end with it, also while the services it waits for
// still run (they outlive the program that started them).
TEST(ChildReaperTest, EndsWhileItsChildStillRuns) {
  FakeServicesProgram fake(std::string(kSayReady) + "exec sleep 60\n");
  pid_t pid = -1;
  {
    ChildReaper reaper;
    const ServiceStart start = StartServicesAt("127.0.0.1:" + std::to_string(FreePort()),
                                               {fake.program(), 7, 3000, &reaper});
    ASSERT_EQ(start.outcome, ServiceStart::Outcome::kStarted) << start.reason;
    pid = start.pid;
  }
  EXPECT_EQ(kill(pid, 0), 0) << "the services ended with the reaper";
  kill(pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid) << "the child was reaped while it ran";
}

// Starters that meet at the user's socket take turns: one starts the
// services, the others wait for it and find them listening.
TEST(StartServicesAtTest, StartersAtOnceStartOneServer) {
  for (int round = 0; round < 3; ++round) {
    TempDir dir;
    const std::string log = dir.File("starts");
    setenv("FAKE_SERVICES_LOG", log.c_str(), 1);
    const std::string host = "unix:" + dir.File("linkmill") + "/services.sock";
    std::vector<ServiceStart> starts(3);
    ChildReaper reaper;
    std::vector<std::thread> starters;
    for (ServiceStart& start : starts) {
      starters.emplace_back([&] {
        start = StartServicesAt(host, {FAKE_SERVICES_PROGRAM, 7, 3000, &reaper});
      });
    }
    for (std::thread& starter : starters) starter.join();
    unsetenv("FAKE_SERVICES_LOG");

    int started = 0;
    for (const ServiceStart& start : starts) {
      EXPECT_NE(start.outcome, ServiceStart::Outcome::kFailed) << round << ": " << start.reason;
      if (start.outcome != ServiceStart::Outcome::kStarted) continue;
      ++started;
      kill(start.pid, SIGKILL);
      EXPECT_TRUE(GoneSoon(start.pid));
    }
    EXPECT_EQ(started, 1) << round;
    const std::string pids = ReadWhole(log);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), '\n'), 1) << round << ": started " << pids;
  }
}

// A socket folder that others may enter, or that is no folder of ours, is
// never used: nothing is started there, and the start fails with the reason.
TEST(StartServicesAtTest, RefusesASocketFolderNotOursAlone) {
  TempDir dir;
  mkdir(dir.File("open").c_str(), 0700);
  chmod(dir.File("open").c_str(), 0755);
  ASSERT_EQ(symlink(dir.File("open").c_str(), dir.File("link").c_str()), 0);
  FakeServicesProgram fake(std::string(kSayReady) + "exec sleep 60\n");
  const struct {
    std::string folder, want_reason;
  } cases[] = {
      {dir.File("open"), dir.File("open") + ": mode 0755, not 0700"},
      {dir.File("link"), dir.File("link") + ": not a folder"},
      {dir.File("none/linkmill"), dir.File("none/linkmill") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    const ServiceStart start =
        StartServicesAt("unix:" + c.folder + "/services.sock", {fake.program(), 7, 3000});
    EXPECT_EQ(start.outcome, ServiceStart::Outcome::kUntrusted) << c.folder;
    EXPECT_EQ(start.reason, c.want_reason);
  }
  EXPECT_EQ(fake.Args(), "") << "something was started";
}

TEST(StartServicesAtTest, FailsWithoutHanging) {
  struct Case {
    std::string name;
    std::string body;  // of the fake program; empty: no program at all
    std::string want_reason;
  };
  const std::vector<Case> cases = {
      {"no program", "", "No such file or directory"},
      {"ends without listening",
       "echo 'linkmill-services: cannot listen on 127.0.0.1:1 (in use)' >&2\nexit 1\n",
       "linkmill-services: cannot listen on 127.0.0.1:1 (in use)"},
      {"says nothing", "exec sleep 60\n", "not listening after 500 ms"},
      {"refuses its command line",
       "echo 'linkmill-services: --ready-fd wants a whole number' >&2\n"
       "echo \"Try 'linkmill-services --help'.\" >&2\nexit 2\n",
       "linkmill-services: --ready-fd wants a whole number"},
      {"a note after the reason",
       "echo 'linkmill-services: cannot open the store' >&2\necho 'serving nothing' >&2\nexit 1\n",
       "linkmill-services: cannot open the store"},
      {"closes the descriptor and stays",
       "exec 3>&-\necho 'linkmill-services: cannot listen' >&2\nexec sleep 60\n",
       "linkmill-services: cannot listen"},
      {"many notes before the reason",
       "i=0\nwhile [ $i -lt 400 ]; do echo \"a note of the fill, $i\" >&2; i=$((i+1)); done\n"
       "echo 'linkmill-services: cannot open the store' >&2\nexit 1\n",
       "linkmill-services: cannot open the store"},
      {"half a line, then ends", "printf unix >&3\nexit 1\n", "ended without saying it listens"},
  };
  for (const Case& c : cases) {
    std::optional<FakeServicesProgram> fake;
    std::string program = "/nonexistent/linkmill-services";
    if (!c.body.empty()) program = fake.emplace(c.body).program();

    ChildReaper reaper;
    const ServiceStart start =
        StartServicesAt("127.0.0.1:" + std::to_string(FreePort()), {program, 300, 500, &reaper});

    EXPECT_EQ(start.outcome, ServiceStart::Outcome::kFailed) << c.name;
    EXPECT_NE(start.reason.find(c.want_reason), std::string::npos)
        << c.name << ": " << start.reason;
    // Whatever did not come up is killed and reaped.
    if (fake) {
      EXPECT_TRUE(GoneSoon(fake->Pid())) << c.name;
    }
  }
}

// Something that accepts connections is left alone, whatever it is.
TEST(StartServicesAtTest, LeavesAListeningPortAlone) {
  TempDir dir;
  mkdir(dir.File("linkmill").c_str(), 0700);
  testing::RawTestServer tcp([](testing::RawConnection&) {});
  testing::RawTestServer socket([](testing::RawConnection&) {},
                                dir.File("linkmill") + "/services.sock");
  for (const testing::RawTestServer* other : {&tcp, &socket}) {
    const ServiceStart start = StartServicesAt(other->Host(), {"/nonexistent/linkmill-services"});
    EXPECT_EQ(start.outcome, ServiceStart::Outcome::kAlreadyListening)
        << other->Host() << ": " << start.reason;
  }
}

}  // namespace
}  // namespace linkmill
