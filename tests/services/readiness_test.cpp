// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-services telling whoever started it that it listens: a line on the
// descriptor of --ready-fd, and READY=1 on systemd's notification socket; a
// start that fails closes the descriptor without a line and notifies nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "services/temp_dir.h"
#include "support/child_process.h"

extern char** environ;

namespace linkmill::services {
namespace {

using testing::TempDir;

const std::string kProgram = LINKMILL_SERVICES_PROGRAM;
// The descriptor the ready pipe is given as in the program.
constexpr int kReadyFd = 5;

struct Started {
  pid_t pid = -1;
  int out = -1;    // its standard output
  int err = -1;    // its standard error
  int ready = -1;  // the reading end of its ready pipe
};

// Starts the program with args, its standard output and error and the ready
// pipe (as kReadyFd) readable here, and NOTIFY_SOCKET set to notify when not empty.
Started Start(const std::vector<std::string>& args, const std::string& notify) {
  int out[2];
  int err[2];
  int ready[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) {
    return {};
  }
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "NOTIFY_SOCKET=", 14) != 0) env_text.emplace_back(*e);
  }
  if (!notify.empty()) env_text.push_back("NOTIFY_SOCKET=" + notify);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> all = args;
  all.insert(all.begin(), kProgram);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    dup2(ready[1], kReadyFd);
    execve(kProgram.c_str(), argv.data(), env.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  close(ready[1]);
  return {pid, out[0], err[0], ready[0]};
}

// All that fd gives until its end, waiting at most 60 s.
std::string ReadToEnd(int fd) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    pollfd wait{fd, POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

std::string FirstLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

int Finish(pid_t pid, int signal) {
  if (signal) kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  return linkmill::testing::StatusOf(status);
}

// A datagram socket for notifications at address ("@" first: abstract).
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& address) : address_(address) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un bound{};
    bound.sun_family = AF_UNIX;
    address.copy(bound.sun_path, sizeof bound.sun_path - 1);
    if (address.starts_with('@')) bound.sun_path[0] = '\0';
    const socklen_t length = static_cast<socklen_t>(
        offsetof(sockaddr_un, sun_path) + address.size() + (address.starts_with('@') ? 0 : 1));
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&bound), length), 0) << address;
  }
  ~NotifySocket() { close(fd_); }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::string& address() const { return address_; }
  // The next datagram, waiting at most 60 s; empty when none came.
  std::string Next() const { return Receive(60000); }
  // A datagram already there; empty when none is.
  std::string Waiting() const { return Receive(0); }

 private:
  std::string Receive(int wait_ms) const {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, wait_ms) <= 0) return {};
    char buffer[1024];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }
  std::string address_;
  int fd_ = -1;
};

TEST(Readiness, ListeningServerSaysSoOnBothAndKeepsItsLine) {
  TempDir dir;
  const struct {
    std::string name;
    std::string notify;
  } cases[] = {
      {"a socket file", dir.File("notify.sock")},
      {"an abstract socket", "@linkmill-readiness-test-" + std::to_string(getpid())},
  };
  for (const auto& c : cases) {
    NotifySocket notify(c.notify);
    const Started server = Start({"--listen", "127.0.0.1:0", "--db", dir.File("m.db"), "--quiet",
                                  "--ready-fd", std::to_string(kReadyFd)},
                                 notify.address());
    ASSERT_GT(server.pid, 0) << c.name;
    // People still read where it listens on its standard output.
    const std::string line = FirstLine(server.out);
    ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << c.name << ": " << line;
    const std::string address = line.substr(std::strlen("listening on "));
    EXPECT_EQ(ReadToEnd(server.ready), address + "\n") << c.name << ": one line, then closed";
    const std::string ready = notify.Next();
    EXPECT_NE(ready.find("READY=1\n"), std::string::npos) << c.name << ": " << ready;
    EXPECT_NE(ready.find("STATUS=listening on " + address + "\n"), std::string::npos)
        << c.name << ": " << ready;
    EXPECT_EQ(Finish(server.pid, SIGTERM), 0) << c.name;
    EXPECT_EQ(notify.Next(), "STOPPING=1\n") << c.name;
    close(server.out);
    close(server.err);
    close(server.ready);
  }
}

TEST(Readiness, AStartThatFailsClosesTheDescriptorWithoutALine) {
  TempDir dir;
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string want_error;
  } cases[] = {
      {"a store it cannot open",
       {"--listen", "127.0.0.1:0", "--db", dir.File("none/m.db"), "--ready-fd",
        std::to_string(kReadyFd)},
       "cannot open"},
      {"no such descriptor", {"--listen", "127.0.0.1:0", "--ready-fd", "9"}, "--ready-fd 9: "},
  };
  for (const auto& c : cases) {
    NotifySocket notify(dir.File("notify.sock"));
    const Started server = Start(c.args, notify.address());
    ASSERT_GT(server.pid, 0) << c.name;
    EXPECT_EQ(ReadToEnd(server.ready), "") << c.name;
    EXPECT_EQ(Finish(server.pid, 0), 1) << c.name;
    const std::string said = ReadToEnd(server.err);
    EXPECT_NE(said.find(c.want_error), std::string::npos) << c.name << ": " << said;
    EXPECT_EQ(notify.Waiting(), "") << c.name << ": notified, though it did not start";
    close(server.out);
    close(server.err);
    close(server.ready);
    unlink(dir.File("notify.sock").c_str());
  }
}

}  // namespace
}  // namespace linkmill::services
