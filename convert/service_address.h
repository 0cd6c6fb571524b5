// SPDX-License-Identifier: GPL-3.0-or-later
// Where a request to a lookup service goes. A service host is host[:port]
// for a service reached over TCP, or "unix:" and an absolute path for one on
// a Unix domain socket of this machine.
#pragma once

#include <string>
#include <string_view>

#include "links/service_host.h"

namespace linkmill {

struct ServiceAddress {
  std::string url;          // what HttpClient::Get asks
  std::string unix_socket;  // the socket it goes through; empty for TCP
};

// The one mapping of a service host and a request's path and query to an
// address: "http://" host path for TCP; on a Unix socket the URL's host is
// only the name the request carries ("localhost").
ServiceAddress ServiceAddressOf(std::string_view host, std::string_view path_and_query);

}  // namespace linkmill
