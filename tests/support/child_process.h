// SPDX-License-Identifier: GPL-3.0-or-later
// Running a program of this build as a child process, as a user or a script
// would: its arguments, its standard input, and what it writes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace linkmill::testing {

struct Finished {
  int status = -1;  // exit status, 128 + the signal that ended it, or -1
  std::string out;
  std::string err;
};

// Runs program with args to its end, input as its whole standard input, and
// collects what it wrote.
Finished RunProgram(const std::string& program, const std::vector<std::string>& args,
                    std::string_view input = {});

// Starts program with args, its standard output and error on out_fd and
// err_fd and its standard input empty; the child's id, or -1.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, int out_fd,
                   int err_fd);

// A wait status as Finished::status gives it.
int StatusOf(int wait_status);

}  // namespace linkmill::testing
