// SPDX-License-Identifier: GPL-3.0-or-later
// The few SQLite calls the store makes, each reporting what went wrong.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace linkmill::services {

// A prepared statement, finalized with its owner. Whoever steps it resets it
// before anything else runs on the connection: a statement left mid-way keeps
// its read transaction open, and a write on the same connection would then
// fail at once as busy instead of waiting.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { Finalize(); }
  void Finalize() {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
};

std::string Describe(sqlite3* db, const std::string& what);
bool Prepare(sqlite3* db, const char* sql, Statement* statement, std::string* error);
bool Execute(sqlite3* db, const char* sql, std::string* error);
void BindText(sqlite3_stmt* stmt, int index, std::string_view value);
void BindBlob(sqlite3_stmt* stmt, int index, std::string_view value);
// The bytes of a column of the current row; valid until the next step or reset.
std::string_view ColumnBytes(sqlite3_stmt* stmt, int column);

}  // namespace linkmill::services
