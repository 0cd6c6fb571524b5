// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/store_name.h"

#include <libpq-fe.h>

#include <memory>

namespace linkmill::services {
namespace {

struct OptionsFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// A value as libpq's key=value syntax reads it back: quoted when it is empty
// or holds a space, a quote or a backslash.
std::string QuotedValue(std::string_view value) {
  if (!value.empty() && value.find_first_of(" \t\n\r\f\v'\\") == std::string_view::npos) {
    return std::string(value);
  }
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace

bool IsPostgresUri(std::string_view db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

std::string ShownStoreName(std::string_view db) {
  if (!IsPostgresUri(db)) return std::string(db);
  char* parse_error = nullptr;
  std::unique_ptr<PQconninfoOption, OptionsFree> options(
      PQconninfoParse(std::string(db).c_str(), &parse_error));
  if (!options) {
    // libpq's reason quotes the URI, or the token it stumbled on, which may
    // be the password: it is not passed on.
    PQfreemem(parse_error);
    return "(a PostgreSQL URI that libpq cannot read)";
  }
  std::string shown;
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    // libpq marks its secrets with "*", so that programs leave them out.
    if (!option->val || std::string_view(option->dispchar) == "*") continue;
    if (!shown.empty()) shown += ' ';
    shown += option->keyword;
    shown += '=';
    shown += QuotedValue(option->val);
  }
  return shown.empty() ? "(a PostgreSQL database on libpq's defaults)" : shown;
}

}  // namespace linkmill::services
