// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-services: the hash-lookup and link-query services of Linkmill.
#include <iostream>
#include <string>
#include <vector>

#include "services/commands.h"
#include "services/options.h"

int main(int argc, char** argv) {
  using namespace linkmill::services;
  // Matches the "2 a wrong command line" of the help's exit-status text; other failures return
  // kFailed.
  constexpr int kBadUsage = 2;
  std::string message;
  const std::optional<Options> options =
      ParseOptions(std::vector<std::string>(argv + 1, argv + argc), message);
  if (!options) {
    std::cerr << "linkmill-services: " << message << "\n";
    return kBadUsage;
  }
  switch (options->command) {
    case Command::kHelp:
    case Command::kVersion:
      // The help or version text comes back in message; flushing first lets a failed write to
      // standard output show in the stream's state, and so in a kFailed status.
      std::cout << message << std::flush;
      return std::cout ? 0 : kFailed;
    case Command::kImport:
      return RunImport(*options);
    case Command::kExport:
      return RunExport(*options);
    case Command::kForgetDemo:
      return RunForgetDemo(*options);
    case Command::kServe:
      break;
  }
  return RunServe(*options);
}
