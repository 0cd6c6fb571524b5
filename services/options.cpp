// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "links/service_host.h"
#include "services/store/store_name.h"
#include "text/ascii.h"
#include "usage/help_format.h"
#include "usage/one_of.h"
#include "usage/parse_error.h"

namespace linkmill::services {
namespace {

// Help texts: kSummary is the program's description, and the rest are footer paragraphs joined by
// usage::Paragraphs, each command getting those that concern it.
constexpr char kSummary[] =
    "Serves Linkmill's two lookups from a store of mappings, or keeps the store.";

constexpr char kServe[] =
    "Without a command it answers the hash lookup (GET /f2e?ID=<bdhd hash>) and\n"
    "the link query (GET /queryfid?type=str&url=<qvod link>) until SIGINT or\n"
    "SIGTERM, printing \"listening on HOST:PORT\" on standard output, and the\n"
    "store's file and one line per request (local time, client address, method,\n"
    "target as received, status, milliseconds) on standard error.\n"
    "'linkmill-services COMMAND --help' shows a command's options.";

constexpr char kMappingFile[] =
    "A mapping file holds tab-separated lines, in UTF-8 or GBK:\n"
    "  bdhd<TAB><bdhd hash><TAB><ed2k hash>\n"
    "  qvod<TAB><qvod hash><TAB><bdhd link>\n"
    "Blank lines and lines beginning with # are left out. Nothing is imported\n"
    "when a line is bad. Without --encoding, a file that is valid UTF-8 is read\n"
    "as UTF-8, any other as GBK; standard input that is not a file can be read\n"
    "only once, so it needs --encoding.";

constexpr char kStore[] =
    "The store is --db FILE or --db URI, else $XDG_DATA_HOME/linkmill/mappings.db,\n"
    "else ~/.local/share/linkmill/mappings.db. A URI names a PostgreSQL database in\n"
    "libpq's syntax (host, port, sslmode ...; the PG* environment variables fill\n"
    "in what it leaves out) that any number of servers may share; its tables are\n"
    "made on first use. When the server opens the default store and the file did\n"
    "not exist, it fills it with the demo mappings installed in\n"
    "../share/linkmill/demo-mappings.tsv beside the program (invented hashes that\n"
    "name no real file); forget-demo takes them out again. A store named with --db\n"
    "is never filled.";

constexpr char kSocketActivation[] =
    "Started by systemd on a socket (socket activation: LISTEN_PID names this\n"
    "process and LISTEN_FDS is at least 1), it serves that socket, descriptor 3,\n"
    "and --listen is not used; with --idle-exit it ends when idle, and systemd\n"
    "starts it again on the next connection.";

// The 2 here is main's kBadUsage; the commands return kFailed on failure.
constexpr char kExitStatus[] =
    "Exit status: 0 success, 1 failure (the reason goes to standard error),\n"
    "2 a wrong command line.";

// HOST:PORT, HOST may be an IPv6 address in brackets; port 0 picks a free one.
// Or unix:/absolute/path, a Unix domain socket. The grammar is that of every
// service host (links/service_host.h), with the port required.
void SetListen(const std::string& value, Options& options) {
  std::string fault;
  const std::optional<ServiceHost> place =
      ParseServiceHost(value, &fault, PortRule::kListenAddress);
  // Throwing CLI::ValidationError from the option callback is how CLI11 refuses a value; the
  // message names both the fault and the refused value.
  if (!place) {
    throw CLI::ValidationError("--listen wants HOST:PORT or unix:/PATH (" + fault + "), not \"" +
                               value + "\"");
  }
  // A Unix socket sets only socket_path, and a TCP address clears it again, so a TCP --listen
  // given after a unix: one undoes it.
  if (place->kind == ServiceHost::Kind::kUnix) {
    options.socket_path = place->path;
    return;
  }
  options.host = place->name;
  // The port is read directly, the kListenAddress rule making it required as the comment above
  // says.
  options.port = *place->port;
  options.socket_path.clear();
}

// A whole number from min to max, into *out.
template <typename Number>
void AddCount(CLI::App& app, const std::string& name, int min, int max, Number* out,
              const std::string& description) {
  app.add_option_function<std::string>(
         name,
         [name, min, max, out](const std::string& value) {
           // The value is taken as text so that both the range and the value itself go into the
           // refusal; e.g. --idle-timeout 0 gives "--idle-timeout wants a whole number from 1 to
           // 86400, not "0"".
           const std::optional<int> number = BoundedNumber(value, min, max);
           if (!number) {
             throw CLI::ValidationError(name + " wants a whole number from " + std::to_string(min) +
                                        " to " + std::to_string(max) + ", not \"" + value + "\"");
           }
           *out = static_cast<Number>(*number);
         },
         description)
      ->type_name("N");
}

void DefineServe(CLI::App& app, Options& options) {
  // 86400 seconds, the upper bound of the time limits and of --idle-exit.
  constexpr int kDay = 24 * 60 * 60;
  app.add_option_function<std::string>(
         "--listen", [&options](const std::string& value) { SetListen(value, options); },
         "address to answer on (default 127.0.0.1:8920);\n"
         "port 0 picks a free port; unix:/PATH is a Unix\n"
         "socket, mode 0600, that only this user can reach")
      ->type_name("HOST:PORT|unix:/PATH");
  AddCount(app, "--request-timeout", 1, kDay, &options.limits.request_seconds,
           "seconds a client has to send a whole request\n(default 10)");
  AddCount(app, "--idle-timeout", 1, kDay, &options.limits.idle_seconds,
           "seconds a connection may stay silent (default 5)");
  // 1 << 20 is 1048576 connections.
  AddCount(app, "--max-per-address", 1, 1 << 20, &options.limits.per_address,
           "connections one client address may hold\n(default 512)");
  // The lower bound here is 0, not 1, because 0 means never end.
  AddCount(app, "--idle-exit", 0, kDay, &options.idle_exit,
           "end, as on SIGTERM, after this many seconds with\n"
           "no request received or in progress (default 0:\n"
           "never)");
  // The bound starts at 3, so the standard descriptors 0, 1 and 2 cannot be named.
  AddCount(app, "--ready-fd", 3, std::numeric_limits<int>::max(), &options.ready_fd,
           "once listening, write the address and a line\n"
           "end to descriptor N and close it (for the\n"
           "program that started this one); a start that\n"
           "fails closes it without a line");
  app.add_flag("-q,--quiet", options.quiet, "no line per request on standard error");
  app.add_option("--db-replica", options.replicas,
                 "a read replica of the PostgreSQL store for the\n"
                 "lookups; may be given more than once (imports\n"
                 "go to --db)")
      ->type_name("URI")
      ->check(CLI::Validator(
          [](std::string& value) {
            // A CLI11 Validator accepts when its function returns an empty string and refuses with
            // the returned text otherwise; each --db-replica value is checked on its own.
            return IsPostgresUri(value)
                       ? std::string()
                       : "wants a postgresql:// or postgres:// URI, not \"" + value + "\"";
          },
          ""));
}

// The store, named on the program or on any of its commands.
void DefineStore(CLI::App& command, Options& options) {
  command
      .add_option_function<std::string>(
          "--db",
          [&options](const std::string& value) {
            // An empty value is refused here, so this option never sets options.db to an empty
            // name.
            if (value.empty()) throw CLI::ValidationError("--db wants a file name or a URI");
            options.db = value;
          },
          "the store: an SQLite file, or a PostgreSQL\n"
          "database as a postgresql:// or postgres:// URI")
      ->type_name("FILE|URI");
  // From 1 second to an hour.
  AddCount(command, "--db-timeout", 1, 3600, &options.db_timeout,
           "seconds a PostgreSQL server has to connect, or\n"
           "to answer a lookup, before it is taken for gone\n"
           "and the next one asked (default 2)");
}

// The server's own options, when a command was given with one of them.
const CLI::Option* ServeOptionGiven(const CLI::App& app) {
  // CLI11's get_option throws for a name that was never defined, so this list must match the names
  // DefineServe adds; the first one given, in list order, is the one reported.
  for (const char* name : {"--listen", "--request-timeout", "--idle-timeout", "--max-per-address",
                           "--idle-exit", "--ready-fd", "--quiet", "--db-replica"}) {
    const CLI::Option* option = app.get_option(name);
    if (option->count() > 0) return option;
  }
  return nullptr;
}

// CLI11 takes "--opt=" as "--opt" and the next argument as its value, which
// would turn "--db= export" into a store named "export".
std::optional<std::string> EmptyInlineValue(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // Arguments after "--" are positional and are left alone.
    if (arg == "--") break;
    // Only an "=" that is both the first "=" and the last character counts: "--db=" is refused,
    // "--db=a=" is not, since its first "=" comes earlier.
    if (arg.starts_with("--") && arg.find('=') == arg.size() - 1) {
      return arg.substr(0, arg.size() - 1) + " wants a value after =";
    }
  }
  return std::nullopt;
}

}  // namespace

void DefineCommandLine(CLI::App& app, Options& options) {
  // LINKMILL_VERSION must be a string literal, as it is joined to the text at compile time.
  usage::UseHelpFormat(app, "linkmill-services " LINKMILL_VERSION);
  app.description(kSummary);
  // Options of the program as a whole (--version) are taken after a command
  // too; the server's own ones are refused there in ParseOptions.
  app.fallthrough();
  // Zero or one command; none means serve.
  app.require_subcommand(0, 1);
  DefineServe(app, options);
  // The store options are defined on the top app and again on each command, all writing into the
  // same options fields.
  DefineStore(app, options);
  app.footer(usage::Paragraphs({kServe, kStore, kSocketActivation, kExitStatus}));

  CLI::App* import = app.add_subcommand("import", "add the mappings of FILE to the store");
  DefineStore(*import, options);
  usage::OneOf(import->add_option_function<std::string>(
                   "--encoding",
                   [&options](const std::string& value) {
                     // Any value other than "gbk" is read as UTF-8; the words accepted are the
                     // list given to usage::OneOf.
                     options.encoding = value == "gbk" ? FileCodePage::kGbk : FileCodePage::kUtf8;
                   },
                   "the code page of FILE; without it, told from\nthe file"),
               {"gbk", "utf-8"});
  import->add_option("FILE", options.file, "the mapping file; - is standard input")->required();
  import->footer(usage::Paragraphs({kMappingFile, kStore, kExitStatus}));

  CLI::App* exporter =
      app.add_subcommand("export", "write every mapping to standard output, in UTF-8");
  DefineStore(*exporter, options);
  exporter->footer(usage::Paragraphs({kStore, kExitStatus}));

  CLI::App* forget_demo =
      app.add_subcommand("forget-demo", "take the demo mappings out of the store");
  DefineStore(*forget_demo, options);
  forget_demo->footer(usage::Paragraphs({kStore, kExitStatus}));
}

// Order: the command line is defined, raw arguments are checked for an empty inline value before
// CLI11 sees them, they are parsed, then the checks that need the whole result run. message
// carries the help or version text, or a refusal.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& message) {
  Options options;
  CLI::App app("", "linkmill-services");
  DefineCommandLine(app, options);
  if (std::optional<std::string> error = EmptyInlineValue(args)) {
    message = usage::RefusalText(app, *error);
    return std::nullopt;
  }

  switch (usage::ParseCommandLine(app, args, message)) {
    case usage::Parsed::kHelp:
      options.command = Command::kHelp;
      return options;
    case usage::Parsed::kVersion:
      options.command = Command::kVersion;
      return options;
    case usage::Parsed::kRefused:
      return std::nullopt;
    case usage::Parsed::kOptions:
      break;
  }
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (const CLI::Option* option = chosen.empty() ? nullptr : ServeOptionGiven(app)) {
    message = usage::RefusalText(app, option->get_name() + " is an option of the server, not of " +
                                          chosen.front()->get_name());
    return std::nullopt;
  }
  // --db-replica needs --db to be a PostgreSQL URI; with an SQLite file name it is refused.
  if (!options.replicas.empty() && !IsPostgresUri(options.db)) {
    message = usage::RefusalText(app, "--db-replica needs a PostgreSQL store in --db");
    return std::nullopt;
  }
  const std::string command = chosen.empty() ? std::string() : chosen.front()->get_name();
  // Any name other than the three listed, including no command at all, gives kServe.
  options.command = command == "import"        ? Command::kImport
                    : command == "export"      ? Command::kExport
                    : command == "forget-demo" ? Command::kForgetDemo
                                               : Command::kServe;
  return options;
}

// Only the folder is made here; the store file is named but not created.
std::optional<std::string> DefaultDatabasePath(std::string* error) {
  namespace fs = std::filesystem;
  fs::path base;
  // An empty XDG_DATA_HOME also fails the "/" test and falls back to HOME, and an empty HOME
  // counts as unset.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME is invalid and is ignored.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else if (home && home[0] != '\0') {
    base = fs::path(home) / ".local" / "share";
  } else {
    *error = "neither XDG_DATA_HOME nor HOME is set; name the store with --db";
    return std::nullopt;
  }
  fs::path folder = base / "linkmill";
  std::error_code ec;
  // create_directories reports no error for a folder that already exists, so ec is set only when
  // making it failed.
  fs::create_directories(folder, ec);
  if (ec) {
    *error = "cannot create " + folder.string() + ": " + ec.message();
    return std::nullopt;
  }
  // E.g. HOME=/home/u with no XDG_DATA_HOME gives /home/u/.local/share/linkmill/mappings.db.
  return (folder / "mappings.db").string();
}

}  // namespace linkmill::services
