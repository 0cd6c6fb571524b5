// SPDX-License-Identifier: GPL-3.0-or-later
// Where a lookup service listens, as the settings, the programs' options and
// the services' --listen all write it, and whether anyone accepts there.
//
// A service host is "unix:" and the absolute path of a Unix domain socket, or
// a host name or address with an optional port: "name", "name:port",
// "[v6]", "[v6]:port". A name holds no blanks, control bytes or any of
// / ? # @ \ [ ] and no ":"; an IPv6 address goes in brackets. A port is
// decimal digits, 1 to 65535 (0 too where a listener may pick a free one).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkmill {

// What a service host names on a Unix socket, before its path.
inline constexpr std::string_view kUnixHostPrefix = "unix:";

struct ServiceHost {
  enum class Kind { kTcp, kUnix };
  Kind kind = Kind::kTcp;
  std::string name;         // kTcp: a name or address, an IPv6 address without brackets
  std::optional<int> port;  // kTcp: the port, when one is written
  std::string path;         // kUnix: the socket's absolute path

  // The host as it is written: "unix:/path", "name[:port]", "[v6][:port]".
  std::string Text() const;
  // name as a URL or a listen address writes it: in brackets when it is IPv6.
  std::string UrlName() const;
  bool IsIpv6() const;
};

enum class PortRule {
  kOptional,       // a service to ask: a port of 1 to 65535 when one is written
  kListenAddress,  // a place to listen on: a port is needed, and 0 picks a free one
};

// The service host text names; nothing, with the reason in *error (a few
// words for a warning or an error message), when it names none.
std::optional<ServiceHost> ParseServiceHost(std::string_view text, std::string* error,
                                            PortRule rule = PortRule::kOptional);

// Whether someone accepts connections at a place.
enum class Liveness {
  kNobody,     // nothing listens there: no socket file, or one left behind
  kAccepting,  // a server accepts, or is too busy to accept at once (full backlog)
  kUnknown,    // it could not be told; the reason is in *error
};

// A non-blocking connect to the socket at path. The one test of whether a
// socket file is in use, for the starter that would start services there and
// the services that would replace a stale one.
Liveness ProbeUnixSocket(const std::string& path, std::string* error);

// A connect to each address of a TCP host, waiting at most wait_ms for each;
// port when the host has none written. Names other than "localhost" are
// never resolved: only addresses are probed.
Liveness ProbeTcpHost(const ServiceHost& host, int port, int wait_ms, std::string* error);

}  // namespace linkmill
