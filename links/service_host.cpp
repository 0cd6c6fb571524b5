// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/service_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/ascii.h"

namespace linkmill {
namespace {

// inet_pton takes only a full textual IPv6 address, so a bracketed name or one with any other text
// around the address fails.
bool IsIpv6Address(const std::string& name) {
  in6_addr address{};
  return inet_pton(AF_INET6, name.c_str(), &address) == 1;
}

// Bytes 0x00 to 0x1F and DEL count as control characters; bytes from 0x80 up, as in UTF-8 paths,
// do not.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::optional<ServiceHost> Refuse(std::string* error, std::string reason) {
  *error = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::string ServiceHost::Text() const {
  if (kind == Kind::kUnix) return std::string(kUnixHostPrefix) + path;
  std::string text = UrlName();
  if (port) text += ":" + std::to_string(*port);
  return text;
}

// Brackets go only around a TCP name that parses as IPv6, so "::1" with port 8920 is written as
// "[::1]:8920".
std::string ServiceHost::UrlName() const { return IsIpv6() ? "[" + name + "]" : name; }

bool ServiceHost::IsIpv6() const { return kind == Kind::kTcp && IsIpv6Address(name); }

std::optional<ServiceHost> ParseServiceHost(std::string_view text, std::string* error,
                                            PortRule rule) {
  ServiceHost host;
  if (text.starts_with(kUnixHostPrefix)) {
    host.kind = ServiceHost::Kind::kUnix;
    host.path = text.substr(kUnixHostPrefix.size());
    if (!host.path.starts_with('/')) {
      return Refuse(error, "unix: takes an absolute path, as unix:/run/user/1000/s.sock");
    }
    // sun_path needs room for a terminating zero, so the longest path is one byte shorter than the
    // array: 107 bytes on Linux's 108-byte array.
    if (host.path.size() >= sizeof(sockaddr_un::sun_path)) {
      return Refuse(error, "a socket path is at most " +
                               std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes long");
    }
    if (std::any_of(host.path.begin(), host.path.end(), IsControl)) {
      return Refuse(error, "a control character in the socket path");
    }
    return host;
  }
  std::string_view port;
  bool has_port = false;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return Refuse(error, "no \"]\" after \"[\"");
    host.name = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) {
      return Refuse(error, "\"]\" is followed by more than :port");
    }
    has_port = !rest.empty();
    port = rest.substr(has_port ? 1 : 0);
    if (!IsIpv6Address(host.name)) return Refuse(error, "no IPv6 address in the brackets");
  } else {
    const std::size_t colon = text.find(':');
    // A second colon outside brackets can only come from an unbracketed IPv6 address, since the
    // port follows the first colon and holds none.
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
      return Refuse(error, "an IPv6 address goes in brackets, as [::1]:8920");
    }
    has_port = colon != std::string_view::npos;
    host.name = text.substr(0, colon);
    if (has_port) port = text.substr(colon + 1);
    if (host.name.empty()) return Refuse(error, "no host name");
    // The test compares unsigned bytes, so bytes from 0x80 up pass and names in other scripts are
    // not refused here.
    for (const char c : host.name) {
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F ||
          std::string_view("/?#@\\[]").find(c) != std::string_view::npos) {
        return Refuse(error,
                      "a host name holds no blanks, control characters or any of / ? # @ \\ [ ]");
      }
    }
  }
  // A place to listen on needs a port and may use 0; a service to reach may leave the port out and
  // then has none, but a port it gives must be from 1 to 65535.
  if (rule == PortRule::kListenAddress) {
    if (!has_port) return Refuse(error, "no port: a place to listen on is HOST:PORT");
    host.port = BoundedNumber(port, 0, 65535);
    if (!host.port) return Refuse(error, "the port is a number from 0 to 65535");
  } else if (has_port) {
    host.port = BoundedNumber(port, 1, 65535);
    if (!host.port) return Refuse(error, "the port is a number from 1 to 65535");
  }
  return host;
}

Liveness ProbeUnixSocket(const std::string& path, std::string* error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    *error = path + ": too long for a socket path";
    return Liveness::kUnknown;
  }
  // The size check above leaves at least one zero byte of the zero-initialised address after the
  // copied path.
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return Liveness::kUnknown;
  }
  // The probe stays at accepting unless connect fails with an error other than the two in-progress
  // ones, so it never waits for the outcome.
  Liveness found = Liveness::kAccepting;
  // A full backlog (EAGAIN) is a server too busy to accept at once; a socket
  // file that refuses is one left behind.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EAGAIN && errno != EINPROGRESS) {
    // ENOENT means no socket file and ECONNREFUSED a file nobody listens on; any other error
    // leaves the state unknown, with its message in error.
    if (errno == ENOENT || errno == ECONNREFUSED) {
      found = Liveness::kNobody;
    } else {
      *error = path + ": " + std::strerror(errno);
      found = Liveness::kUnknown;
    }
  }
  close(fd);
  return found;
}

Liveness ProbeTcpHost(const ServiceHost& host, int port, int wait_ms, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only "localhost", in any letter case, is looked up by name; every other name must be a numeric
  // address, so no DNS query is made.
  hints.ai_flags =
      AI_NUMERICSERV | (EqualsIgnoringAsciiCase(host.name, "localhost") ? 0 : AI_NUMERICHOST);
  addrinfo* found = nullptr;
  const std::string service = std::to_string(host.port.value_or(port));
  if (const int fault = getaddrinfo(host.name.c_str(), service.c_str(), &hints, &found)) {
    *error = gai_strerror(fault);
    return Liveness::kUnknown;
  }
  Liveness liveness = Liveness::kNobody;
  // Addresses are tried in getaddrinfo's order until one accepts; an address whose socket cannot
  // be made is skipped.
  for (const addrinfo* a = found; a && liveness == Liveness::kNobody; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      liveness = Liveness::kAccepting;
    } else if (errno == EINPROGRESS) {
      // Still connecting when the wait is over: something too busy to accept.
      pollfd wait{fd, POLLOUT, 0};
      int fault = 0;
      socklen_t length = sizeof fault;
      // A timeout (poll returns 0) counts as accepting, as does a connect that finished with
      // SO_ERROR 0; a refused connect leaves the next address to be tried.
      if (poll(&wait, 1, wait_ms) <= 0 ||
          (getsockopt(fd, SOL_SOCKET, SO_ERROR, &fault, &length) == 0 && fault == 0)) {
        liveness = Liveness::kAccepting;
      }
    }
    close(fd);
  }
  freeaddrinfo(found);
  return liveness;
}

}  // namespace linkmill
