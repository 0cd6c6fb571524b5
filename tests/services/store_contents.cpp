// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store_contents.h"

namespace linkmill::services::testing {

bool ImportAll(Store& store, const std::vector<Mapping>& mappings, std::string* error) {
  std::unique_ptr<Store::Import> import = store.BeginImport(error);
  if (!import) return false;
  for (const Mapping& m : mappings) {
    // Returning here without Commit drops the import along with its puts so far, so a failing
    // mapping leaves the store as it was before the call.
    if (!import->Put(m, error)) return false;
  }
  return import->Commit(error);
}

bool ExportAll(Store& store, std::vector<Mapping>* mappings, std::string* error) {
  return store.Export(
      [&](MappingKind kind, std::string_view key, std::string_view value) {
        mappings->push_back({kind, std::string(key), std::string(value)});
        // True asks for the next mapping; a false would end the export with a reason.
        return true;
      },
      error);
}

}  // namespace linkmill::services::testing
