// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/store_name.h"

namespace linkmill::services {

bool IsPostgresUri(std::string_view db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

std::string ShownStoreName(std::string_view db) {
  if (!IsPostgresUri(db)) return std::string(db);
  const std::size_t authority = db.find("://") + 3;
  const std::size_t path = std::min(db.find_first_of("/?", authority), db.size());
  std::string shown(db.substr(0, authority));
  // user:password@host, the last "@" ending the user part.
  const std::string_view host_part = db.substr(authority, path - authority);
  const std::size_t at = host_part.rfind('@');
  // The colon is sought only before the last "@", so a host's port colon is never masked; without
  // an "@" the host part is copied whole.
  const std::size_t colon = host_part.substr(0, at == std::string_view::npos ? 0 : at).find(':');
  if (at != std::string_view::npos && colon != std::string_view::npos) {
    shown +=
        std::string(host_part.substr(0, colon + 1)) + "***" + std::string(host_part.substr(at));
  } else {
    shown += host_part;
  }
  // The parameters: password=... up to the next "&".
  std::string_view rest = db.substr(path);
  for (std::size_t i = 0; i < rest.size();) {
    const bool starts_parameter = i > 0 && (rest[i - 1] == '?' || rest[i - 1] == '&');
    // Only at a parameter's start: "?a=1&password=x&b=2" becomes "?a=1&password=***&b=2", since i
    // jumps to the "&", which is then copied.
    if (starts_parameter && rest.substr(i).starts_with("password=")) {
      shown += "password=***";
      i = std::min(rest.find('&', i), rest.size());
    } else {
      shown += rest[i++];
    }
  }
  return shown;
}

}  // namespace linkmill::services
