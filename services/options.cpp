// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace linkmill::services {

const char* const kUsage =
    "Usage: linkmill-services [--listen HOST:PORT] [--db FILE] [--request-timeout SECONDS]\n"
    "                         [--idle-timeout SECONDS] [--max-per-address N]\n"
    "       linkmill-services import [--db FILE] [--encoding gbk|utf-8] FILE\n"
    "       linkmill-services export [--db FILE]\n"
    "\n"
    "Answers the hash lookup (GET /f2e?ID=<bdhd hash>) and the link query\n"
    "(GET /queryfid?type=str&url=<qvod link>) from a store of mappings.\n"
    "\n"
    "  --listen HOST:PORT  address to answer on (default 127.0.0.1:8920); port 0\n"
    "                      picks a free port. The bound address is printed.\n"
    "  --request-timeout SECONDS\n"
    "                      time a client has to send a whole request (default 10)\n"
    "  --idle-timeout SECONDS\n"
    "                      time a connection may stay silent (default 5)\n"
    "  --max-per-address N connections one client address may hold (default 128)\n"
    "  --db FILE           the store (default $XDG_DATA_HOME/linkmill/mappings.db,\n"
    "                      else ~/.local/share/linkmill/mappings.db)\n"
    "  import FILE         adds the mappings of FILE, tab-separated lines\n"
    "                        bdhd<TAB><bdhd hash><TAB><ed2k hash>\n"
    "                        qvod<TAB><qvod hash><TAB><bdhd link>\n"
    "                      nothing is imported when a line is bad\n"
    "  --encoding gbk|utf-8\n"
    "                      the code page of FILE; without it, a file that is\n"
    "                      valid UTF-8 is read as UTF-8, any other as GBK\n"
    "  export              writes every mapping to standard output in that form\n"
    "  --help              shows this text\n";

namespace {

bool ParseListen(std::string_view value, Options* options, std::string* error) {
  std::size_t colon = value.rfind(':');
  std::string_view host = value.substr(0, colon);
  std::string_view port = colon == std::string_view::npos ? "" : value.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  int number = -1;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() ||
      number < 0 || number > 65535) {
    *error =
        "--listen wants HOST:PORT with a port from 0 to 65535, not \"" + std::string(value) + "\"";
    return false;
  }
  options->host = host;
  options->port = number;
  return true;
}

// A whole number from 1 to max.
bool ParseCount(std::string_view name, std::string_view value, int max, int* out,
                std::string* error) {
  int number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < 1 ||
      number > max) {
    *error = std::string(name) + " wants a whole number from 1 to " + std::to_string(max) +
             ", not \"" + std::string(value) + "\"";
    return false;
  }
  *out = number;
  return true;
}

bool ParseEncoding(std::string_view value, Options* options, std::string* error) {
  if (value == "gbk" || value == "utf-8") {
    options->encoding = value == "gbk" ? FileCodePage::kGbk : FileCodePage::kUtf8;
    return true;
  }
  *error = "--encoding wants gbk or utf-8, not \"" + std::string(value) + "\"";
  return false;
}

// Which command an option belongs to, when only one.
struct ValuedOption {
  std::string_view name;
  std::optional<Command> only_for;
};

constexpr ValuedOption kValued[] = {
    {"--listen", Command::kServe},       {"--request-timeout", Command::kServe},
    {"--idle-timeout", Command::kServe}, {"--max-per-address", Command::kServe},
    {"--encoding", Command::kImport},    {"--db", std::nullopt},
};

bool SetOption(std::string_view name, std::string_view value, Options* options,
               std::string* error) {
  constexpr int kDay = 24 * 60 * 60;
  if (name == "--listen") return ParseListen(value, options, error);
  if (name == "--request-timeout") {
    return ParseCount(name, value, kDay, &options->limits.request_seconds, error);
  }
  if (name == "--idle-timeout") {
    return ParseCount(name, value, kDay, &options->limits.idle_seconds, error);
  }
  if (name == "--max-per-address") {
    int count = 0;
    if (!ParseCount(name, value, 1 << 20, &count, error)) return false;
    options->limits.per_address = static_cast<unsigned>(count);
    return true;
  }
  if (name == "--encoding") return ParseEncoding(value, options, error);
  if (value.empty()) {
    *error = "--db wants a file name";
    return false;
  }
  options->db = value;
  return true;
}

const char* CommandName(Command command) {
  return command == Command::kServe    ? "the server"
         : command == Command::kImport ? "import"
                                       : "export";
}

}  // namespace

bool ParseOptions(const std::vector<std::string_view>& args, Options* options, std::string* error) {
  bool command_seen = false;
  std::vector<std::string_view> operands;
  std::vector<const ValuedOption*> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view name = arg.substr(0, arg.find('='));
    bool inline_value = name.size() < arg.size();
    if (arg == "--help" || arg == "-h") {
      options->command = Command::kHelp;
      return true;
    }
    const auto* valued = std::find_if(std::begin(kValued), std::end(kValued),
                                      [&](const ValuedOption& o) { return o.name == name; });
    if (valued != std::end(kValued)) {
      std::string_view value;
      if (inline_value) {
        value = arg.substr(name.size() + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        *error = std::string(name) + " wants a value";
        return false;
      }
      if (!SetOption(name, value, options, error)) return false;
      given.push_back(valued);
    } else if (arg.starts_with("-") && arg != "-") {
      *error = "unknown option " + std::string(arg);
      return false;
    } else if (!command_seen && operands.empty() && (arg == "import" || arg == "export")) {
      options->command = arg == "import" ? Command::kImport : Command::kExport;
      command_seen = true;
    } else {
      operands.push_back(arg);
    }
  }
  for (const ValuedOption* o : given) {
    if (o->only_for && *o->only_for != options->command) {
      *error = std::string(o->name) + " is an option of " + CommandName(*o->only_for) +
               ", not of " + CommandName(options->command);
      return false;
    }
  }
  std::size_t wanted = options->command == Command::kImport ? 1 : 0;
  if (operands.size() != wanted) {
    *error = wanted == 1 ? "import wants exactly one FILE"
                         : "unexpected argument " + std::string(operands.front());
    return false;
  }
  if (wanted == 1) options->file = operands.front();
  return true;
}

std::string DefaultDatabasePath(std::string* error) {
  namespace fs = std::filesystem;
  fs::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME is invalid and is ignored.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else if (home && home[0] != '\0') {
    base = fs::path(home) / ".local" / "share";
  } else {
    *error = "neither XDG_DATA_HOME nor HOME is set; name the store with --db";
    return {};
  }
  fs::path folder = base / "linkmill";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    *error = "cannot create " + folder.string() + ": " + ec.message();
    return {};
  }
  return (folder / "mappings.db").string();
}

}  // namespace linkmill::services
