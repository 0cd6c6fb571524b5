// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/http/listen_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "links/service_host.h"
#include "text/ascii.h"

namespace linkmill::services {
namespace {

constexpr int kFirstPassedFd = 3;  // systemd passes its sockets from descriptor 3 on

// The environment variable name as a whole number; nothing when it is unset
// or no such number.
std::optional<long> EnvironmentNumber(const char* name) {
  const char* text = std::getenv(name);
  if (!text) return std::nullopt;
  return BoundedNumber<long>(text, 0, std::numeric_limits<long>::max());
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Removes a socket file nobody accepts on; false, with the reason, when the
// file is something else, in use, or cannot be told to be unused.
bool RemoveStale(const std::string& path, std::string* error) {
  struct stat before {};
  if (lstat(path.c_str(), &before) != 0) return true;  // gone already
  if (!S_ISSOCK(before.st_mode)) {
    *error = path + " exists and is not a socket";
    return false;
  }
  switch (ProbeUnixSocket(path, error)) {
    case Liveness::kNobody:
      break;
    case Liveness::kAccepting:
      *error = "in use: another server listens on unix:" + path;
      return false;
    case Liveness::kUnknown:
      return false;
  }
  // Only the file just probed: a server that put its own in its place since
  // keeps it, and our bind then finds it in use.
  struct stat now {};
  if (lstat(path.c_str(), &now) == 0 && SameFile(before, now) && unlink(path.c_str()) != 0 &&
      errno != ENOENT) {
    *error = "cannot remove the stale socket " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string ListenAddressOf(int fd) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return "?";
  if (bound.ss_family == AF_UNIX) {
    const auto* unix_address = reinterpret_cast<const sockaddr_un*>(&bound);
    const std::size_t size =
        length > offsetof(sockaddr_un, sun_path)
            ? strnlen(unix_address->sun_path, length - offsetof(sockaddr_un, sun_path))
            : 0;
    return "unix:" + std::string(unix_address->sun_path, size);
  }
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  const bool ipv6 = bound.ss_family == AF_INET6;
  return (ipv6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + port;
}

bool ListensOnTcp(int fd) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0 &&
         (bound.ss_family == AF_INET || bound.ss_family == AF_INET6);
}

bool PassedSocket(std::optional<int>* passed, std::string* error) {
  const std::optional<long> pid = EnvironmentNumber("LISTEN_PID");
  const std::optional<long> count = EnvironmentNumber("LISTEN_FDS");
  if (pid != static_cast<long>(getpid()) || !count || *count < 1) return true;
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  int type = 0;
  int listening = 0;
  socklen_t size = sizeof type;
  const bool stream =
      getsockopt(kFirstPassedFd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
  size = sizeof listening;
  if (!stream || getsockopt(kFirstPassedFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 ||
      !listening) {
    *error = "the descriptor passed by systemd (3) is not a listening stream socket";
    return false;
  }
  fcntl(kFirstPassedFd, F_SETFD, FD_CLOEXEC);
  *passed = kFirstPassedFd;
  return true;
}

UnixSocketFile::~UnixSocketFile() {
  struct stat now {};
  if (!path_.empty() && lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ &&
      now.st_ino == inode_) {
    unlink(path_.c_str());
  }
}

std::optional<int> UnixSocketFile::Listen(const std::string& path, std::string* error) {
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
    *error = "the socket path unix:" + path + " is longer than " +
             std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes";
    return std::nullopt;
  }
  const sockaddr_un address = UnixAddress(path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  const auto bind_private = [&] {
    // The file is made with mode 0600 from the start: nobody else may connect
    // even for a moment. Only this thread makes files while the server starts.
    const mode_t mask = umask(0177);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bind_errno = errno;
    umask(mask);
    errno = bind_errno;
    return bound == 0;
  };
  bool bound = bind_private();
  if (!bound && errno == EADDRINUSE) {
    if (!RemoveStale(path, error)) {
      close(fd);
      return std::nullopt;
    }
    bound = bind_private();
  }
  if (!bound || listen(fd, SOMAXCONN) != 0) {
    *error = errno == EADDRINUSE ? "in use: another server listens on unix:" + path
                                 : "cannot listen on unix:" + path + ": " + std::strerror(errno);
    close(fd);
    return std::nullopt;
  }
  struct stat made {};
  if (lstat(path.c_str(), &made) == 0) {
    path_ = path;
    device_ = made.st_dev;
    inode_ = made.st_ino;
  }
  return fd;
}

}  // namespace linkmill::services
