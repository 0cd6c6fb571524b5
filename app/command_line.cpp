// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCommandLineParser>

#include "links/service_host.h"

#ifndef LINKMILL_VERSION
#error "LINKMILL_VERSION must hold the project's version"
#endif

namespace linkmill {

namespace {

// Printed as it stands for --help, with status 0 and so to standard output.
constexpr char kHelp[] =
    "Usage: linkmill [OPTION]... [TEXT|FILE|URL]\n"
    "Opens the Linkmill window: it picks bdhd:// and qvod:// links out of text,\n"
    "lists them and turns them into ed2k:// links through two lookup services.\n"
    "\n"
    "With an argument, the input box holds it in place of the sample text and\n"
    "\"筛选\" runs at once. An argument that names an existing file, or a file://\n"
    "URL, gives the file's text (read as UTF-8 when it is valid UTF-8, else as\n"
    "GBK); a bdhd:// or qvod:// link has its %XX escapes decoded, as a browser\n"
    "hands them over; anything else is the text itself, such as an address\n"
    "beginning http:// or https://, which \"筛选\" fetches. A text file dropped\n"
    "onto the input box replaces its text in the same way, but is not filtered\n"
    "at once.\n"
    "\n"
    "There is one window per user and display: while it runs, a further start\n"
    "hands its argument to it (the window comes to the front and filters it),\n"
    "or without an argument only brings it to the front, and ends.\n"
    "\n"
    "Options:\n"
    "  --hash-lookup-host HOST   host[:port] or unix:/path of the hash-lookup\n"
    "                            service\n"
    "  --link-query-host HOST    host[:port] or unix:/path of the link-query\n"
    "                            service\n"
    "  --no-start-services       do not start linkmill-services at a service host\n"
    "                            on this machine where nothing listens\n"
    "  --new-window              open a window of its own even when one runs\n"
    "  --parallel N              requests \"转换\" keeps in flight to each service\n"
    "                            host, 1 to 64 (default 8); 1 asks one at a time\n"
    "  -h, --help                print this help and exit\n"
    "  --version                 print the version and exit\n"
    "\n"
    "Service hosts, first found wins: the options above; the environment\n"
    "(LINKMILL_HASH_LOOKUP_HOST, LINKMILL_LINK_QUERY_HOST);\n"
    "$XDG_CONFIG_HOME/linkmill/linkmill.conf (else ~/.config/linkmill/linkmill.conf);\n"
    "/etc/linkmill/linkmill.conf, a [services] section with hash_lookup_host and\n"
    "link_query_host; the build's default, the user's own socket\n"
    "unix:$XDG_RUNTIME_DIR/linkmill/services.sock (without XDG_RUNTIME_DIR,\n"
    "unix:/tmp/linkmill-UID/services.sock). A host option that is not well formed\n"
    "is a wrong command line; from elsewhere such a host is passed over with a\n"
    "warning that names where it came from.\n"
    "\n"
    "When a service host is that socket or this machine (localhost, 127.0.0.0/8,\n"
    "[::1]) and nothing listens there, \"转换\" starts linkmill-services from the\n"
    "window's own folder on that address, with the default store (filled with the\n"
    "demo mappings when it is new), and goes on once it listens (3 s at most).\n"
    "The services end after 300 s without a request. --no-start-services,\n"
    "LINKMILL_START_SERVICES=0 or start_services = false in [services] turn this\n"
    "off; LINKMILL_SERVICES_IDLE_EXIT or idle_exit set the seconds (0: never).\n"
    "LINKMILL_PARALLEL or parallel in [services] stand in for --parallel.\n"
    "\n"
    "While \"转换\" runs, the title shows the rows done, of all, and the failures so\n"
    "far; Escape or 停止转换 in the list's menu stops it.\n"
    "\n"
    "Exit status: 0 once the window is closed, or once the running window took\n"
    "the argument; 1 when no display can be reached; 2 for a wrong command line\n"
    "or a file that cannot be read.\n";

// A CommandLine that opens no window. With exit_status set, the caller prints message and ends
// with that status; the hosts and input keep their defaults.
CommandLine Exit(int status, std::string message) {
  CommandLine line;
  line.exit_status = status;
  line.message = std::move(message);
  return line;
}

// Every fault of the command line ends with status 2. The message reads "linkmill: reason", then a
// line pointing to --help; for example "linkmill: unknown option '--frob'" followed by "Try
// 'linkmill --help'.".
CommandLine Wrong(const QString& reason) {
  return Exit(2, "linkmill: " + reason.toStdString() + "\nTry 'linkmill --help'.\n");
}

}  // namespace

// Options given a value name take a value; the rest are flags. -h and --help are one option, so
// either one sets "help".
QList<QCommandLineOption> CommandLineOptions() {
  return {
      QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
      QCommandLineOption(QStringLiteral("version")),
      QCommandLineOption(QStringLiteral("hash-lookup-host"), {}, QStringLiteral("HOST")),
      QCommandLineOption(QStringLiteral("link-query-host"), {}, QStringLiteral("HOST")),
      QCommandLineOption(QStringLiteral("no-start-services")),
      QCommandLineOption(QStringLiteral("new-window")),
      QCommandLineOption(QStringLiteral("parallel"), {}, QStringLiteral("N")),
  };
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.addOptions(CommandLineOptions());
  // parse, unlike process, neither prints nor exits, so the caller decides what goes out and with
  // which status.
  if (!parser.parse(arguments)) {
    // Named as linkmill-cli and linkmill-services name an unknown option.
    const QStringList unknown = parser.unknownOptionNames();
    // A failure with no unknown option, such as a value option given without its value, keeps Qt's
    // own error text.
    if (unknown.isEmpty()) return Wrong(parser.errorText());
    const QString& name = unknown.constFirst();
    // One dash for a one-letter name, two for a longer one, so the option is named as it was
    // written: "-x" or "--frob".
    return Wrong(QStringLiteral("unknown option '%1%2'")
                     .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
  }
  // --help is checked before --version, and both come before any value is checked. So "--help
  // --parallel 0" still prints the help with status 0.
  if (parser.isSet(QStringLiteral("help"))) return Exit(0, kHelp);
  if (parser.isSet(QStringLiteral("version"))) return Exit(0, "linkmill " LINKMILL_VERSION "\n");

  CommandLine line;
  // Both host options go through one loop. slot points into line, so a host that passes the check
  // is stored in place, and the first host that fails ends the parse.
  for (const auto& [option, slot] :
       {std::pair{QStringLiteral("hash-lookup-host"), &line.hosts.hash_lookup},
        std::pair{QStringLiteral("link-query-host"), &line.hosts.link_query}}) {
    if (!parser.isSet(option)) continue;
    const QString value = parser.value(option);
    // Hosts are ASCII; what else a value holds makes ParseServiceHost refuse it.
    const std::string host = value.toStdString();
    std::string fault;
    // Only the form of the host is checked here; the text as given is what gets stored. When the
    // check fails, fault says why and is quoted in the message.
    if (!ParseServiceHost(host, &fault)) {
      return Wrong(QStringLiteral("--%1: '%2' is no service host: %3")
                       .arg(option, value, QString::fromStdString(fault)));
    }
    *slot = host;
  }
  // Without the option, start_services keeps the default HostOptions gives it; this can only turn
  // the start off.
  if (parser.isSet(QStringLiteral("no-start-services"))) line.hosts.start_services = false;
  line.new_window = parser.isSet(QStringLiteral("new-window"));
  if (parser.isSet(QStringLiteral("parallel"))) {
    const QString value = parser.value(QStringLiteral("parallel"));
    // A value that ParallelOf refuses, so that the result tests false, is a wrong command line and
    // never falls back to the default.
    line.hosts.parallel = ParallelOf(value.toStdString());
    if (!line.hosts.parallel) {
      return Wrong(QStringLiteral("--parallel: '%1' is not a number from 1 to %2")
                       .arg(value)
                       .arg(kMaxParallel));
    }
  }
  const QStringList rest = parser.positionalArguments();
  // A second positional argument is refused rather than joined to the first: "linkmill a b" ends
  // with "not 2".
  if (rest.size() > 1) {
    return Wrong(QStringLiteral("one argument at most (TEXT, FILE or URL), not %1; quote text "
                                "that holds blanks")
                     .arg(rest.size()));
  }
  // With no argument, input stays empty and the window starts with the sample text.
  if (!rest.isEmpty()) line.input = rest.constFirst();
  return line;
}

}  // namespace linkmill
