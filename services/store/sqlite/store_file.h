// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the SQLite file of a store, and its tables.
#pragma once

#include <sqlite3.h>

#include <string>

namespace linkmill::services {

// What sqlite3_open_v2 is given for a store's file. A store this process may
// not write (on a read-only file system, or a file or folder the user may not
// write) is opened read-only, as immutable: SQLite can then read it without
// the shared-memory file its write-ahead log otherwise needs beside it, which
// could not be made there.
struct StoreFile {
  std::string name;
  int flags = 0;
};

StoreFile StoreFileOf(const std::string& path);

// One connection to the file, creating it when create is set; null, with the
// reason in *error, when it cannot be opened.
sqlite3* Connect(const StoreFile& file, bool create, std::string* error);

// Checks that the store has the layout this program knows, creating the tables
// of a new store. A store that has them is only read.
bool PrepareSchema(sqlite3* db, std::string* error);

}  // namespace linkmill::services
