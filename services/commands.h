// SPDX-License-Identifier: GPL-3.0-or-later
// The three things linkmill-services does; each returns the exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "services/mapping_file.h"
#include "services/options.h"
#include "services/store/store.h"

namespace linkmill::services {

constexpr int kFailed = 1;

// Answers lookups until SIGINT or SIGTERM, or until it stood idle for
// options.idle_exit seconds.
int RunServe(const Options& options);
int RunImport(const Options& options);
// Writes every mapping to standard output as it reads it.
int RunExport(const Options& options);
// Removes from the store every mapping that is one of the demo mappings.
int RunForgetDemo(const Options& options);

// Writes "linkmill-services: " and message on standard error.
void Complain(const std::string& message);
// The store the options name, or null after saying why; *path is its file or
// URI as messages show it.
std::unique_ptr<Store> OpenStore(const Options& options, std::string* path);

struct ImportCounts {
  std::int64_t bdhd = 0;
  std::int64_t qvod = 0;
};

// Puts every mapping of file into store in one transaction; name is what
// messages call the file. Bad lines and failures are told on standard error,
// and then nothing is imported.
std::optional<ImportCounts> ImportMappings(Store& store, std::FILE* file, FileCodePage code_page,
                                           const std::string& name);

// Makes the store at path, when there is none, filled with the installed demo
// mappings, saying so on standard error. The store appears at path only once
// it is whole: a server never serves it half filled.
void MakeDemoStoreIfMissing(const std::string& path);

}  // namespace linkmill::services
