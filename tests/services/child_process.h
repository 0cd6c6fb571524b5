// SPDX-License-Identifier: GPL-3.0-or-later
// Running linkmill-services as a child process, as a user or a script would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace linkmill::services::testing {

using linkmill::testing::Finished;
using linkmill::testing::RunProgram;

// A server started with "--listen 127.0.0.1:0"; its port is read from the
// address it prints.
class RunningServer {
 public:
  RunningServer(const std::string& program, const std::string& db);
  // Any command that ends up printing the same first line, such as the
  // server started through another program that execs it.
  // Its standard error goes to err_fd.
  RunningServer(const std::string& program, const std::vector<std::string>& args, int err_fd = 2);
  ~RunningServer();  // kills it if still running
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  int port() const { return port_; }  // -1 when it does not listen on TCP
  // What follows "listening on " in its first line; empty when it printed none.
  const std::string& address() const { return address_; }
  pid_t pid() const { return pid_; }
  // Sends sig and waits; the exit status as in Finished, or 128 + the signal
  // that ended it.
  int SignalAndWait(int sig);
  // Waits up to limit for it to end by itself; its status as SignalAndWait
  // gives it, or -1 when it still runs.
  int WaitForExit(std::chrono::seconds limit);

 private:
  pid_t pid_ = -1;
  int port_ = -1;
  std::string address_;
};

}  // namespace linkmill::services::testing
