// SPDX-License-Identifier: GPL-3.0-or-later
#include "local/service_start.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/service_address.h"
#include "links/service_host.h"
#include "local/user_services.h"
#include "text/ascii.h"

extern char** environ;

namespace linkmill {
namespace {

// How long a connection attempt may take before the address counts as taken
// by something too busy to accept.
constexpr int kProbeMs = 500;

// A port to ask and listen on where the host names none, as in an http:// address.
constexpr int kDefaultPort = 80;

enum class Probe { kNothing, kListening, kFailed };

Probe ProbeOf(Liveness liveness) {
  switch (liveness) {
    case Liveness::kNobody:
      return Probe::kNothing;
    case Liveness::kAccepting:
      return Probe::kListening;
    case Liveness::kUnknown:
      break;
  }
  return Probe::kFailed;
}

// The starters' lock beside a socket, held while one of them looks and
// starts; the others wait for it and then find its services. Closing the
// descriptor lets it go; the services never hold it (spawning closes every
// descriptor above 2).
class StartLock {
 public:
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;
  ~StartLock() {
    if (fd_ >= 0) close(fd_);
  }

  // Waits at most wait_ms for the lock on path; false with the reason when
  // it cannot be had.
  static bool Take(const std::string& path, int wait_ms, std::optional<StartLock>* lock,
                   std::string* reason) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *reason = path + ": " + std::strerror(errno);
      return false;
    }
    lock->emplace(fd);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        *reason = path + ": " + std::strerror(errno);
        return false;
      }
      if (Clock::now() >= deadline) {
        *reason = path + ": another start held it for over " + std::to_string(wait_ms) + " ms";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  explicit StartLock(int fd) : fd_(fd) {}

 private:
  int fd_;
};

// The descriptor on which the services say they are ready.
constexpr int kReadyFd = 3;

// Runs args[0] with standard input and output on /dev/null, standard error
// into err and ready as descriptor kReadyFd, in a session of its own, with
// no other descriptor of this process; its id, or nothing with the reason.
std::optional<pid_t> Spawn(const std::vector<std::string>& args, int err, int ready,
                           std::string* reason) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The "listening on" line is for people; the starter waits on the descriptor.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  posix_spawn_file_actions_adddup2(&actions, ready, kReadyFd);
  // The window's or a test's descriptors would otherwise live as long as the services.
  posix_spawn_file_actions_addclosefrom_np(&actions, kReadyFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::optional<pid_t> started;
  pid_t pid = -1;
  if (const int fault = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ)) {
    *reason = args[0] + ": " + std::strerror(fault);
  } else {
    started = pid;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

// What the services say before they are ready is a few short lines; of
// more, the last are kept.
constexpr std::size_t kKeptOutput = 4096;

enum class Readiness { kReady, kFailed, kTimedOut };

// Waits until the services write a line on ready (they listen), or close it
// without one (they failed to start), or the deadline passes. Meanwhile, and
// after a failure until they end, what they say on err goes to *said.
Readiness WaitUntilReady(int ready, int err, int wait_ms, std::string* said) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  bool failed = false;
  pollfd waits[2] = {{ready, POLLIN, 0}, {err, POLLIN, 0}};
  while (waits[0].fd >= 0 || waits[1].fd >= 0) {
    // Once they failed, only their last words are waited for.
    if (failed && waits[1].fd < 0) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int woken = left > 0 ? poll(waits, 2, static_cast<int>(left)) : 0;
    if (woken < 0 && errno == EINTR) continue;
    if (woken <= 0) return failed ? Readiness::kFailed : Readiness::kTimedOut;
    for (pollfd& wait : waits) {
      if (wait.fd < 0 || wait.revents == 0) continue;
      char buffer[512];
      const ssize_t got = read(wait.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Closed: without a whole line on ready, they failed to start.
        if (&wait == &waits[0]) failed = true;
        wait.fd = -1;
        continue;
      }
      if (&wait == &waits[0]) {
        // The line's end is all that counts; what comes before it is the address.
        if (std::memchr(buffer, '\n', static_cast<std::size_t>(got))) return Readiness::kReady;
        continue;
      }
      // The reason for an end comes last: the newest lines are the ones kept.
      said->append(buffer, static_cast<std::size_t>(got));
      if (said->size() > kKeptOutput) said->erase(0, said->size() - kKeptOutput);
    }
  }
  return Readiness::kFailed;
}

// Why services that did not start ended, from what they said: the last line
// they said in their own name ("linkmill-services: ..."), which notes before
// it and a pointer to --help after it do not hide; else their last line.
std::string ReasonIn(std::string_view said, const std::string& program) {
  const std::string own = std::filesystem::path(program).filename().string() + ": ";
  std::string_view last;
  std::string_view last_own;
  while (!said.empty()) {
    const std::size_t end = said.find('\n');
    std::string_view line = said.substr(0, end);
    said.remove_prefix(end == std::string_view::npos ? said.size() : end + 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    last = line;
    if (line.starts_with(own)) last_own = line;
  }
  return std::string(last_own.empty() ? last : last_own);
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  std::string fault;
  const std::optional<ServiceHost> parsed = ParseServiceHost(host, &fault);
  if (parsed && parsed->kind != ServiceHost::Kind::kTcp) return false;
  // A bare IPv6 address is read as one, though no setting takes it.
  const std::string name = parsed ? parsed->name : std::string(host);
  if (EqualsIgnoringAsciiCase(name, "localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::vector<Text> StartLocalServices(const ServiceHosts& hosts, const StartServices& start) {
  std::vector<Text> avoid;
  if (!start) return avoid;
  const Text own = UserServicesHost(ProcessEnvironment());
  for (const Text* host : {&hosts.hash_lookup, &hosts.link_query}) {
    if (host == &hosts.link_query && *host == hosts.hash_lookup) break;
    if ((*host == own || IsLoopbackHost(*host)) && !start(*host)) avoid.push_back(*host);
  }
  return avoid;
}

namespace {

// Runs the services with --listen listen and waits until they say they
// listen; probe tells afterwards whether someone else's services came up
// meanwhile at the same place, which serves as well.
ServiceStart Launch(const std::string& listen, const ServiceStartOptions& options,
                    const std::function<Probe(std::string*)>& probe) {
  ServiceStart result;
  if (options.program.empty()) {
    result.reason = "the program's own folder is unknown";
    return result;
  }
  int err_pipe[2];
  int ready_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.reason = std::strerror(errno);
    return result;
  }
  if (pipe2(ready_pipe, O_CLOEXEC) != 0) {
    result.reason = std::strerror(errno);
    close(err_pipe[0]);
    close(err_pipe[1]);
    return result;
  }
  const std::optional<pid_t> pid =
      Spawn({options.program, "--listen", listen, "--quiet", "--idle-exit",
             std::to_string(options.idle_exit), "--ready-fd", std::to_string(kReadyFd)},
            err_pipe[1], ready_pipe[1], &result.reason);
  // Only the services hold the writing ends now: their end closes both.
  close(err_pipe[1]);
  close(ready_pipe[1]);
  std::string said;
  const Readiness readiness =
      pid ? WaitUntilReady(ready_pipe[0], err_pipe[0], options.wait_ms, &said) : Readiness::kFailed;
  // Later lines go nowhere; the services ignore SIGPIPE.
  close(err_pipe[0]);
  close(ready_pipe[0]);
  if (!pid) return result;
  // Services that are not ready by now are not waited for any longer.
  if (readiness != Readiness::kReady) kill(*pid, SIGKILL);
  if (options.reaper != nullptr) options.reaper->Watch(*pid);
  const bool listening = readiness == Readiness::kReady;
  const bool timed_out = readiness == Readiness::kTimedOut;
  if (listening) {
    result.outcome = ServiceStart::Outcome::kStarted;
    result.pid = *pid;
  } else if (std::string ignored; probe(&ignored) == Probe::kListening) {
    // Another starter's services took the address first: they answer as well.
    result.outcome = ServiceStart::Outcome::kAlreadyListening;
  } else if (timed_out) {
    result.reason = "not listening after " + std::to_string(options.wait_ms) + " ms";
  } else {
    result.reason = ReasonIn(said, options.program);
    if (result.reason.empty()) result.reason = "ended without saying it listens";
  }
  return result;
}

// The user's own socket: its folder made private, then under the starters'
// lock, a look and a start, so that starters that meet start one server.
ServiceStart StartAtSocket(const std::string& socket, const ServiceStartOptions& options) {
  ServiceStart result;
  const std::string folder = std::filesystem::path(socket).parent_path().string();
  if (!MakePrivateFolder(folder, &result.reason)) {
    result.outcome = ServiceStart::Outcome::kUntrusted;
    return result;
  }
  std::optional<StartLock> lock;
  // The starter before this one waits for its services at most wait_ms, after a look.
  if (!StartLock::Take(folder + "/services.lock", options.wait_ms + 2 * kProbeMs, &lock,
                       &result.reason)) {
    return result;
  }
  const auto probe = [&socket](std::string* reason) {
    return ProbeOf(ProbeUnixSocket(socket, reason));
  };
  const Probe found = probe(&result.reason);
  if (found == Probe::kListening) result.outcome = ServiceStart::Outcome::kAlreadyListening;
  if (found != Probe::kNothing) return result;
  return Launch(std::string(kUnixHostPrefix) + socket, options, probe);
}

}  // namespace

ServiceStart StartServicesAt(const Text& host, const ServiceStartOptions& options) {
  if (host.starts_with(kUnixHostPrefix)) {
    return StartAtSocket(host.substr(kUnixHostPrefix.size()), options);
  }
  ServiceStart result;
  const std::optional<ServiceHost> parsed = ParseServiceHost(host, &result.reason);
  if (!parsed) return result;
  const auto probe = [&parsed](std::string* reason) {
    return ProbeOf(ProbeTcpHost(*parsed, kDefaultPort, kProbeMs, reason));
  };
  const Probe found = probe(&result.reason);
  if (found == Probe::kListening) result.outcome = ServiceStart::Outcome::kAlreadyListening;
  if (found != Probe::kNothing) return result;
  return Launch(parsed->UrlName() + ":" + std::to_string(parsed->port.value_or(kDefaultPort)),
                options, probe);
}

StartServices ServicesStarter(const Settings& settings, ReportFailedStart report) {
  if (!settings.start_services) return {};
  // Owned by the starter and its copies: the last to go joins its threads.
  auto reaper = std::make_shared<ChildReaper>();
  ServiceStartOptions options{ServicesProgramBesideThisOne(), settings.services_idle_exit};
  options.reaper = reaper.get();
  return [options, reaper, report = std::move(report)](const Text& host) {
    const ServiceStart start = StartServicesAt(host, options);
    const bool untrusted = start.outcome == ServiceStart::Outcome::kUntrusted;
    if (report && (untrusted || start.outcome == ServiceStart::Outcome::kFailed)) {
      report(host, start);
    }
    return !untrusted;
  };
}

std::string ServicesProgramBesideThisOne() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (self.parent_path() / "linkmill-services").string();
}

}  // namespace linkmill
