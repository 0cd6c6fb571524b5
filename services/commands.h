// SPDX-License-Identifier: GPL-3.0-or-later
// The three things linkmill-services does; each returns the exit status.
#pragma once

#include <memory>
#include <string>

#include "services/options.h"
#include "services/store.h"

namespace linkmill::services {

constexpr int kFailed = 1;

// Answers lookups until SIGINT or SIGTERM.
int RunServe(const Options& options);
int RunImport(const Options& options);
// Writes every mapping to standard output as it reads it.
int RunExport(const Options& options);

// Writes "linkmill-services: " and message on standard error.
void Complain(const std::string& message);
// The store the options name, or null after saying why; *path is its file.
std::unique_ptr<Store> OpenStore(const Options& options, std::string* path);

}  // namespace linkmill::services
