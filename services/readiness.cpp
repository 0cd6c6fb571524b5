// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/readiness.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace linkmill::services {

bool HoldReadyDescriptor(int fd, std::string* error) {
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0) {
    *error = "--ready-fd " + std::to_string(fd) + ": " + std::strerror(errno);
    return false;
  }
  // With close-on-exec set, a program this one runs does not inherit the descriptor, so it cannot
  // hold it open after this process closes it.
  fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  return true;
}

bool WriteReady(int fd, std::string_view address, std::string* error) {
  const std::string line = std::string(address) + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t wrote = write(fd, line.data() + written, line.size() - written);
    // A write cut short by a signal is simply tried again.
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, reported as EIO, so the loop cannot spin forever.
    if (wrote <= 0) {
      *error = "cannot say it is ready on descriptor " + std::to_string(fd) + ": " +
               std::strerror(wrote < 0 ? errno : EIO);
      close(fd);
      return false;
    }
    written += static_cast<std::size_t>(wrote);
  }
  close(fd);
  return true;
}

std::string TakeNotifySocket() {
  const char* path = std::getenv("NOTIFY_SOCKET");
  std::string taken = path ? path : "";
  // Removed so that programs this process starts do not inherit the variable.
  unsetenv("NOTIFY_SOCKET");
  return taken;
}

bool Notify(const std::string& path, std::string_view state, std::string* error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract socket's name begins with a zero byte, written "@".
  const bool absolute = path.starts_with('/');
  // Only "/" paths and "@" names are accepted. A size below 2 refuses a lone "/" or "@".
  if (!(absolute || path.starts_with('@')) || path.size() < 2 ||
      path.size() > sizeof address.sun_path) {
    *error = "NOTIFY_SOCKET=" + path + " is no socket this program can send to";
    return false;
  }
  // An absolute path also needs room for its terminating zero byte, so one that fills sun_path
  // exactly is refused. An abstract name needs no such byte.
  if (absolute && path.size() == sizeof address.sun_path) {
    *error = "NOTIFY_SOCKET=" + path + " is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  if (!absolute) address.sun_path[0] = '\0';
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (absolute ? 1 : 0));
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot make a socket to notify systemd: ") + std::strerror(errno);
    return false;
  }
  const ssize_t sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), length);
  // errno is saved before close can change it.
  const int send_errno = errno;
  close(fd);
  // A datagram sent only in part is reported as EMSGSIZE.
  if (sent != static_cast<ssize_t>(state.size())) {
    *error =
        "cannot notify systemd at " + path + ": " + std::strerror(sent < 0 ? send_errno : EMSGSIZE);
    return false;
  }
  return true;
}

}  // namespace linkmill::services
