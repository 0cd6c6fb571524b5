// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/schema.h"

namespace linkmill::services {

// An empty SchemaChange may be passed when found is negative or at or beyond the last version,
// because neither run nor record is reached then.
bool UpgradeSchema(int found, SchemaSteps steps, const SchemaChange& change, std::string* error) {
  const int known = static_cast<int>(steps.size());
  if (found > known) {
    *error = "the store has schema version " + std::to_string(found) +
             ", newer than this program knows (" + std::to_string(known) +
             "): it needs a newer linkmill-services";
    return false;
  }
  if (found < 0) {
    *error = "the store has schema version " + std::to_string(found) + ", which no version has";
    return false;
  }
  if (found == known) return true;
  // Step N is steps[N-1]: from found 2 with four steps, 3.sql and then 4.sql run in that order.
  for (int version = found + 1; version <= known; ++version) {
    std::string why;
    if (!change.run(steps[static_cast<std::size_t>(version - 1)], &why)) {
      *error = "cannot bring the store to schema version " + std::to_string(version) + ": " + why;
      return false;
    }
  }
  // The version is written once, only after every step has succeeded.
  return change.record(known, error);
}

}  // namespace linkmill::services
