// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a store's database is versioned, whichever driver keeps it.
// Version N is what the driver's schema/N.sql makes of version N - 1; the
// files are applied in order and never edited once released, a later layout
// adding a file. The database records the version it has reached (where each
// kind keeps such a thing: SQLite's user_version, PostgreSQL's table
// linkmill_schema), and one newer than this program's files is refused rather
// than misread.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace linkmill::services {

// A driver's schema files, schema/1.sql first, as the build embedded them.
using SchemaSteps = std::span<const std::string_view>;

// What the versioning asks of a driver, inside the transaction that holds
// the database while it looks and upgrades.
struct SchemaChange {
  // Runs the statements of one schema file; false with the reason.
  std::function<bool(std::string_view sql, std::string* error)> run;
  // Records that the database is now at version; false with the reason.
  std::function<bool(int version, std::string* error)> record;
};

// Brings a database found at version found to the last version of steps:
// applies each step after found in order and records the version reached.
// A database already there is left as it is; one at a version newer than
// steps know is refused with the reason in *error, and so is a failed step.
bool UpgradeSchema(int found, SchemaSteps steps, const SchemaChange& change, std::string* error);

}  // namespace linkmill::services
