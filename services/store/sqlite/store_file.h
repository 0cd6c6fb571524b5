// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the SQLite file of a store, and its tables.
#pragma once

#include <sqlite3.h>

#include <string>

#include "services/store/schema.h"

namespace linkmill::services {

// What sqlite3_open_v2 is given for a store's file. A store this process may
// not write (on a read-only file system, or a file or folder the user may not
// write) is opened read-only, and still sees what its owner imports: SQLite
// follows the write-ahead log through the log's files beside the store, which
// the writers leave in place. Only a store without them, where they cannot be
// made, is opened as immutable, the one way SQLite can read it then.
struct StoreFile {
  std::string name;
  int flags = 0;
};

StoreFile StoreFileOf(const std::string& path);

// One connection to the file, creating it when create is set; null, with the
// reason in *error, when it cannot be opened.
sqlite3* Connect(const StoreFile& file, bool create, std::string* error);

// Brings the store to this program's schema version (services/store/schema.h),
// creating the tables of a new store; a store already there is only read,
// and one of a newer version is refused.
bool PrepareSchema(sqlite3* db, std::string* error);

// The schema files of sqlite/schema, 1.sql on, embedded by the build.
SchemaSteps SqliteSchemaSteps();

}  // namespace linkmill::services
