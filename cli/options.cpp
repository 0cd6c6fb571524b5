// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace linkmill {

namespace {

constexpr char kDescription[] =
    "Runs Linkmill's tasks without a window, for scripts: picks every bdhd:// and\n"
    "qvod:// link out of text (filter), out of a web page and the scripts it loads\n"
    "from its host (analyze), or turns them into ed2k:// links through the two\n"
    "lookup services (convert). The result goes to standard output.";

constexpr char kFooter[] =
    "Output: filter and analyze print the clean links, as the window's input box\n"
    "holds them afterwards; convert prints what \"复制\" copies, every link of 2 bytes\n"
    "or more. Lines end with LF (--crlf: CR LF, the input box's bytes).\n"
    "--rows prints the list, one line per row, the seven cells separated by TAB.\n"
    "--state prints what the window's controls would hold, a stable interface:\n"
    "  input<TAB>text\n"
    "  row<TAB>c0<TAB>...<TAB>c6   (one per row)\n"
    "  log<TAB>message             (one per log line)\n"
    "fields escape \\ as \\\\, TAB as \\t, CR as \\r, LF as \\n.\n"
    "\n"
    "Service hosts, first found wins: --hash-lookup-host and --link-query-host;\n"
    "the environment (LINKMILL_HASH_LOOKUP_HOST, LINKMILL_LINK_QUERY_HOST);\n"
    "$XDG_CONFIG_HOME/linkmill/linkmill.conf (else ~/.config/linkmill/linkmill.conf);\n"
    "/etc/linkmill/linkmill.conf, a [services] section with hash_lookup_host and\n"
    "link_query_host; the build's default.\n"
    "\n"
    "When a service host is this machine (localhost, 127.0.0.0/8, ::1) and nothing\n"
    "listens there, convert starts linkmill-services from its own folder on that\n"
    "address, with the default store, and goes on once it listens (3 s at most).\n"
    "It ends after 300 s without a request. --no-start-services,\n"
    "LINKMILL_START_SERVICES=0 or start_services = false in [services] turn this\n"
    "off; LINKMILL_SERVICES_IDLE_EXIT or idle_exit set the seconds (0: never).\n"
    "LINKMILL_PARALLEL or parallel in [services] stand in for --parallel.\n"
    "\n"
    "convert writes each link as soon as its row and every row above it are done.\n"
    "On a terminal it keeps a progress line on standard error (rows done of all,\n"
    "failures, rows a second), erased at the end; --quiet leaves it out. Ctrl+C\n"
    "(SIGINT) stops the requests, writes what is done and exits with status 130.\n"
    "\n"
    "Exit status:\n"
    "  0  every link was found (filter, analyze) or converted (convert)\n"
    "  1  no link was found, or a link failed to convert; the reason goes to\n"
    "     standard error (as grep does when it finds nothing)\n"
    "  2  a wrong command line\n"
    "  130  convert was stopped by SIGINT";

void DefineOutput(CLI::App& command, Options& options) {
  command
      .add_option("--encoding", options.encoding,
                  "encoding of input and output: utf-8 (default) or gbk")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, Encoding>{{"utf-8", Encoding::kUtf8}, {"gbk", Encoding::kGbk}}));
  auto* rows = command.add_flag_callback(
      "--rows", [&options] { options.output = OutputForm::kRows; }, "print the list");
  auto* state = command.add_flag_callback(
      "--state", [&options] { options.output = OutputForm::kState; },
      "print input box, rows and log lines");
  rows->excludes(state);
  command.add_flag("--crlf", options.crlf, "end lines with CR LF");
}

void DefineHosts(CLI::App& command, Options& options) {
  command.add_option("--hash-lookup-host", options.hosts.hash_lookup,
                     "host[:port] of the hash-lookup service");
  command.add_option("--link-query-host", options.hosts.link_query,
                     "host[:port] of the link-query service");
  command.add_flag_callback(
      "--no-start-services", [&options] { options.hosts.start_services = false; },
      "do not start linkmill-services at a service host on this machine where\n"
      "nothing listens");
  command
      .add_option_function<int>(
          "--parallel", [&options](const int& n) { options.hosts.parallel = n; },
          "requests kept in flight to each service host, 1 to 64 (default 8);\n"
          "1 asks one at a time")
      ->check(CLI::Range(1, kMaxParallel));
  command.add_flag("--quiet,-q", options.quiet, "no progress line on standard error");
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& message) {
  Options options;
  CLI::App app(kDescription, "linkmill-cli");
  app.footer(kFooter);
  app.set_version_flag("--version", "linkmill-cli " LINKMILL_VERSION);
  app.require_subcommand(1);

  CLI::App* filter = app.add_subcommand("filter", "pick the links out of the files' text");
  DefineOutput(*filter, options);
  filter->add_option("files", options.files, "files read in order; none or - is standard input");
  CLI::App* analyze = app.add_subcommand(
      "analyze", "fetch a web page and pick the links out of it and its scripts");
  DefineOutput(*analyze, options);
  analyze->add_option("address", options.address,
                      "the page's address; without it, the whole of standard input is the\n"
                      "address, a final line break included, as in the window");
  CLI::App* convert = app.add_subcommand("convert", "filter, then turn every link into ed2k://");
  DefineOutput(*convert, options);
  DefineHosts(*convert, options);
  convert->add_option("files", options.files, "files read in order; none or - is standard input");

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    options.command = Command::kHelp;
    return options;
  } catch (const CLI::CallForVersion&) {
    message = app.version() + "\n";
    options.command = Command::kVersion;
    return options;
  } catch (const CLI::ParseError& error) {
    message = error.what();
    return std::nullopt;
  }
  options.command = filter->parsed()    ? Command::kFilter
                    : analyze->parsed() ? Command::kAnalyze
                                        : Command::kConvert;
  return options;
}

}  // namespace linkmill
