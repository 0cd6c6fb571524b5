// SPDX-License-Identifier: GPL-3.0-or-later
// Where linkmill-services listens besides host and port: a Unix socket that
// only its user can reach, and a socket systemd passes on activation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "services/child_process.h"
#include "services/raw_http.h"
#include "services/temp_dir.h"

namespace linkmill::services {
namespace {

using testing::ConnectUnix;
using testing::Finished;
using testing::RawGetOn;
using testing::RunningServer;
using testing::TempDir;
using testing::WriteFile;

const std::string kProgram = LINKMILL_SERVICES_PROGRAM;
constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";
const std::string kLookup = std::string("/f2e?ID=") + kBdhdHash;

// A store at dir/m.db that knows kBdhdHash.
std::string StoreWithOneMapping(const TempDir& dir) {
  const std::string db = dir.File("m.db");
  WriteFile(dir.File("m.tsv"), std::string("bdhd\t") + kBdhdHash + "\t" + kEd2kHash + "\n");
  EXPECT_EQ(testing::RunProgram(kProgram, {"import", "--db", db, dir.File("m.tsv")}).status, 0);
  return db;
}

bool Exists(const std::string& path) {
  struct stat s {};
  return lstat(path.c_str(), &s) == 0;
}

// A socket file at path that nobody listens on, as a killed server leaves it.
void LeaveStaleSocket(const std::string& path) {
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
}

TEST(UnixSocket, ServesOnlyItsUserAndCleansUp) {
  TempDir dir;
  const std::string db = StoreWithOneMapping(dir);
  const std::string path = dir.File("s.sock");
  RunningServer server(kProgram, {"--listen", "unix:" + path, "--db", db, "--quiet"});
  ASSERT_EQ(server.address(), "unix:" + path);
  EXPECT_EQ(server.port(), -1);

  struct stat file {};
  ASSERT_EQ(lstat(path.c_str(), &file), 0);
  EXPECT_TRUE(S_ISSOCK(file.st_mode));
  EXPECT_EQ(file.st_mode & 0777, 0600u);

  // Many requests from the one "address" a Unix socket has: no limit per address.
  for (int i = 0; i < 3; ++i) {
    const testing::RawResponse answer = RawGetOn(ConnectUnix(path), kLookup);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kEd2kHash);
  }
  EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
  EXPECT_FALSE(Exists(path));
}

// What is found at the socket's path before the server starts.
TEST(UnixSocket, ReplacesOnlyAStaleSocket) {
  TempDir dir;
  const std::string db = StoreWithOneMapping(dir);
  const std::string path = dir.File("s.sock");

  LeaveStaleSocket(path);
  {
    RunningServer server(kProgram, {"--listen", "unix:" + path, "--db", db});
    ASSERT_EQ(server.address(), "unix:" + path);
    EXPECT_EQ(RawGetOn(ConnectUnix(path), kLookup).status, 200);

    Finished second = testing::RunProgram(kProgram, {"--listen", "unix:" + path, "--db", db});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("in use"), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");
    // The first one keeps its socket and serves on.
    EXPECT_EQ(RawGetOn(ConnectUnix(path), kLookup).status, 200);
    EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
  }

  WriteFile(path, "not a socket");
  Finished on_file = testing::RunProgram(kProgram, {"--listen", "unix:" + path, "--db", db});
  EXPECT_EQ(on_file.status, 1);
  EXPECT_NE(on_file.err.find("not a socket"), std::string::npos) << on_file.err;
  EXPECT_EQ(testing::RunProgram("/bin/cat", {path}).out, "not a socket");

  // A path too long for a socket is no service host: a wrong command line.
  const std::string too_long = "unix:/" + std::string(200, 'x');
  Finished long_path = testing::RunProgram(kProgram, {"--listen", too_long, "--db", db});
  EXPECT_EQ(long_path.status, 2);
  EXPECT_NE(long_path.err.find("at most 107 bytes"), std::string::npos) << long_path.err;
}

TEST(UnixSocket, WantsAnAbsolutePath) {
  for (const char* value : {"unix:", "unix:relative.sock"}) {
    Finished bad = testing::RunProgram(kProgram, {"--listen", value});
    EXPECT_EQ(bad.status, 2) << value;
    EXPECT_NE(bad.err.find("absolute path"), std::string::npos) << bad.err;
  }
}

// Starts the program as systemd does on socket activation: passed as
// descriptor 3, with LISTEN_PID naming the program's own process.
pid_t StartActivated(int passed, const std::vector<std::string>& args, int out_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (passed == 3) {
    fcntl(3, F_SETFD, 0);
  } else {
    dup2(passed, 3);
    close(passed);
  }
  dup2(out_fd, 1);
  setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
  setenv("LISTEN_FDS", "1", 1);
  std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(kProgram.c_str(), argv.data());
  _exit(127);
}

// Waits for pid up to limit; its status, or -1 after killing it.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(20 * 1000);
  }
  return linkmill::testing::StatusOf(status);
}

std::string FirstLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

TEST(SocketActivation, ServesThePassedSocketAndLeavesItsFile) {
  TempDir dir;
  const std::string db = StoreWithOneMapping(dir);
  const std::string path = dir.File("activated.sock");
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 16), 0);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);

  // --listen is not used when a socket is passed.
  const pid_t pid = StartActivated(
      listening, {"--listen", "127.0.0.1:1", "--db", db, "--quiet", "--idle-exit", "1"}, out[1]);
  close(out[1]);
  EXPECT_EQ(FirstLine(out[0]), "listening on unix:" + path);
  close(out[0]);
  EXPECT_EQ(RawGetOn(ConnectUnix(path), kLookup).body, kEd2kHash);
  // Idle, it ends; the socket is systemd's, which keeps it to start it again.
  EXPECT_EQ(WaitFor(pid, std::chrono::seconds(30)), 0);
  EXPECT_TRUE(Exists(path));
  close(listening);
}

TEST(SocketActivation, RefusesADescriptorThatIsNoListeningSocket) {
  TempDir dir;
  WriteFile(dir.File("plain"), "");
  const int plain = open(dir.File("plain").c_str(), O_RDONLY | O_CLOEXEC);
  const int unconnected = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  for (const int passed : {plain, unconnected}) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = StartActivated(passed, {"--db", dir.File("m.db"), "--quiet"}, out[1]);
    close(out[1]);
    EXPECT_EQ(FirstLine(out[0]), "");
    close(out[0]);
    EXPECT_EQ(WaitFor(pid, std::chrono::seconds(30)), 1);
  }
  close(plain);
  close(unconnected);
}

}  // namespace
}  // namespace linkmill::services
