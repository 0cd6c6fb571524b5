// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/service_address.h"

namespace linkmill {

ServiceAddress ServiceAddressOf(std::string_view host, std::string_view path_and_query) {
  if (host.starts_with(kUnixHostPrefix)) {
    return {"http://localhost" + std::string(path_and_query),
            std::string(host.substr(kUnixHostPrefix.size()))};
  }
  return {"http://" + std::string(host) + std::string(path_and_query), {}};
}

}  // namespace linkmill
