// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn is handed this so the child inherits this process's environment.
extern char** environ;

namespace linkmill::testing {
namespace {

// A file in memory holding input, read from its start: the child reads it at
// its own pace, and nothing here has to write and read pipes at once.
int InputFile(std::string_view input) {
  // The fd closes at exec; only its dup2 onto descriptor 0 reaches the child.
  const int fd = memfd_create("stdin", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (std::size_t at = 0; at < input.size();) {
    const ssize_t n = write(fd, input.data() + at, input.size() - at);
    // A failed or empty write gives up rather than loop, leaving no descriptor open.
    if (n <= 0) {
      close(fd);
      return -1;
    }
    at += static_cast<std::size_t>(n);
  }
  // The child's descriptor 0 shares this offset, so without the rewind it would read nothing.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int in_fd, int out_fd,
            int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates lose close-on-exec, while the originals close at exec.
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn reports failure by its return value rather than through pid, so pid is set to -1
  // here.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Reads both pipes to their ends without letting either fill up.
void Drain(int out, int err, std::string* out_text, std::string* err_text) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {out_text, err_text};
  int open = 2;
  // The loop waits without a time-out and ends once both pipes reach end of file or fail, or poll
  // fails.
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, n);
      } else {
        // A negative fd makes poll skip this entry from now on; the descriptor itself is closed by
        // RunProgram.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // This follows the shell's convention, for example 128 + 9 = 137 for a child killed by SIGKILL.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, int out_fd,
                   int err_fd) {
  const int in = InputFile({});
  if (in < 0) return -1;
  const pid_t pid = Spawn(program, args, in, out_fd, err_fd);
  close(in);
  return pid;
}

Finished RunProgram(const std::string& program, const std::vector<std::string>& args,
                    std::string_view input) {
  Finished result;
  const int in = InputFile(input);
  int out[2];
  int err[2];
  if (in < 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in);
    close(out[0]);
    close(out[1]);
    return result;
  }
  const pid_t pid = Spawn(program, args, in, out[1], err[1]);
  // The write ends must close here, or Drain would never see end of file and would wait forever.
  close(in);
  close(out[1]);
  close(err[1]);
  if (pid > 0) Drain(out[0], err[0], &result.out, &result.err);
  close(out[0]);
  close(err[0]);
  int wait_status = 0;
  // Status stays -1 when the spawn or waitpid fails.
  if (pid > 0 && waitpid(pid, &wait_status, 0) == pid) result.status = StatusOf(wait_status);
  return result;
}

}  // namespace linkmill::testing
