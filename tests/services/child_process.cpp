// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace linkmill::services::testing {

RunningServer::RunningServer(const std::string& program, const std::string& db)
    : RunningServer(program, std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", db}) {}

RunningServer::RunningServer(const std::string& program, const std::vector<std::string>& args,
                             int err_fd) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = linkmill::testing::SpawnProgram(program, args, out[1], err_fd);
  // Closing the parent's copy of the write end lets the read below see end of file if the child
  // dies or closes its output without printing a line.
  close(out[1]);
  // The first line is "listening on 127.0.0.1:<port>".
  std::string line;
  char c;
  while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  constexpr std::string_view kListening = "listening on ";
  if (!line.starts_with(kListening)) return;
  address_ = line.substr(kListening.size());
  const std::size_t colon = address_.rfind(':');
  if (!address_.starts_with("unix:") && colon != std::string::npos) {
    port_ = std::stoi(address_.substr(colon + 1));
  }
}

RunningServer::~RunningServer() {
  if (pid_ > 0) SignalAndWait(SIGKILL);
}

int RunningServer::SignalAndWait(int sig) {
  if (pid_ <= 0) return -1;
  kill(pid_, sig);
  int wait_status = 0;
  pid_t waited = waitpid(pid_, &wait_status, 0);
  // Cleared even when waitpid fails, so the destructor never signals this id again.
  pid_ = -1;
  return waited > 0 ? linkmill::testing::StatusOf(wait_status) : -1;
}

int RunningServer::WaitForExit(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int wait_status = 0;
    const pid_t waited = waitpid(pid_, &wait_status, WNOHANG);
    if (waited == pid_) {
      pid_ = -1;
      return linkmill::testing::StatusOf(wait_status);
    }
    // waitpid returns 0 while the child runs; a negative result stops the polling, leaving pid_
    // set so the destructor still kills it.
    if (waited < 0 || std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

}  // namespace linkmill::services::testing
