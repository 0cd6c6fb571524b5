// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of linkmill-services, read with CLI11.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/http/http_server.h"
#include "services/mapping_file.h"

namespace CLI {
class App;
}

namespace linkmill::services {

enum class Command { kServe, kImport, kExport, kForgetDemo, kHelp, kVersion };

struct Options {
  Command command = Command::kServe;
  std::string host = "127.0.0.1";
  int port = 8920;
  std::string socket_path;               // serve: a Unix socket to listen on instead
  HttpLimits limits;
  bool quiet = false;                    // serve: no line per request
  int idle_exit = 0;                     // serve: seconds without a request before it ends; 0 never
  int ready_fd = -1;                     // serve: where to say it listens; -1 nowhere
  std::string db;                        // empty: the default store
  std::vector<std::string> replicas;     // serve: PostgreSQL URIs the lookups go to
  int db_timeout = 2;                    // seconds a PostgreSQL server may take to answer
  std::string file;                      // the file to import; "-" is standard input
  std::optional<FileCodePage> encoding;  // none: told from the file
};

// linkmill-services' commands and options, on app, read into options: what
// ParseOptions reads, and what the man page's test lists.
void DefineCommandLine(CLI::App& app, Options& options);

// The options; or, for --help and --version, the text to print in message;
// or nothing, with the reason and a hint in message.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& message);

// $XDG_DATA_HOME/linkmill/mappings.db, else ~/.local/share/linkmill/mappings.db,
// creating the folder; nothing, with the reason in *error, when there is no
// home or the folder cannot be made.
std::optional<std::string> DefaultDatabasePath(std::string* error);

}  // namespace linkmill::services
