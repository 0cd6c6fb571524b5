// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/sqlite/sqlite_calls.h"

namespace linkmill::services {

std::string Describe(sqlite3* db, const std::string& what) {
  // A failed open may leave db null, so its error cannot be asked for and is reported as out of
  // memory.
  return what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

bool Prepare(sqlite3* db, const char* sql, Statement* statement, std::string* error) {
  // Length -1 reads sql up to its NUL; text after the first statement is ignored.
  if (sqlite3_prepare_v2(db, sql, -1, &statement->stmt, nullptr) == SQLITE_OK) return true;
  *error = Describe(db, "cannot prepare a statement");
  return false;
}

bool Execute(sqlite3* db, const char* sql, std::string* error) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  *error = Describe(db, "cannot update the store");
  return false;
}

void BindText(sqlite3_stmt* stmt, int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so value may go away right after the call.
  sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void BindBlob(sqlite3_stmt* stmt, int index, std::string_view value) {
  sqlite3_bind_blob(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

std::string_view ColumnBytes(sqlite3_stmt* stmt, int column) {
  const void* data = sqlite3_column_blob(stmt, column);
  const int size = sqlite3_column_bytes(stmt, column);
  // A NULL column or an empty blob gives a null pointer, which is returned as an empty view.
  return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

}  // namespace linkmill::services
