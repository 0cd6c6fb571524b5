// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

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
    "analyze reads each page and script in its own character set (byte order mark,\n"
    "the Content-Type's charset, a <meta> in the page, else GBK). An https:// page\n"
    "is checked against the system's certificates, or against the file that the\n"
    "environment variable CURL_CA_BUNDLE names. When the page cannot be fetched,\n"
    "nothing but --state goes to standard output.\n"
    "\n"
    "--tsv and --csv (filter, convert) print the list as the window saves it:\n"
    "UTF-8 whatever --encoding says, a header row of column titles, CSV with a\n"
    "byte order mark; a cell that begins with =, +, -, @, TAB or CR gets a ' in\n"
    "front, so that no spreadsheet runs it as a formula.\n"
    "\n"
    "Input: the files are read as one text, as the window takes text in. A zero\n"
    "(NUL) byte is dropped, and the bytes on either side close up. A file that\n"
    "another follows and that does not end with a line end gets one: the input's\n"
    "first line end (CR LF or LF), else LF. More than --max-input bytes (1G unless\n"
    "told) is refused with exit status 1, the file named.\n"
    "\n"
    "Service hosts, first found wins: --hash-lookup-host and --link-query-host;\n"
    "the environment (LINKMILL_HASH_LOOKUP_HOST, LINKMILL_LINK_QUERY_HOST);\n"
    "$XDG_CONFIG_HOME/linkmill/linkmill.conf (else ~/.config/linkmill/linkmill.conf);\n"
    "/etc/linkmill/linkmill.conf, a [services] section with hash_lookup_host and\n"
    "link_query_host; the build's default, the user's own socket\n"
    "unix:$XDG_RUNTIME_DIR/linkmill/services.sock (without XDG_RUNTIME_DIR,\n"
    "unix:/tmp/linkmill-UID/services.sock).\n"
    "\n"
    "When a service host is that socket or this machine (localhost, 127.0.0.0/8,\n"
    "[::1]) and nothing listens there, convert starts linkmill-services from its\n"
    "own folder on that address, with the default store, and goes on once it\n"
    "listens (3 s at most); a start that fails makes the exit status 1.\n"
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
    "  1  no link was found, or a link failed to convert, or --open found no\n"
    "     program for ed2k: links or could not start it; the reason goes to\n"
    "     standard error (as grep does when it finds nothing); or more input\n"
    "     than --max-input allows\n"
    "  2  a wrong command line, or a file that cannot be read\n"
    "  130  convert was stopped by SIGINT";

// A number of bytes, or one with the suffix K, M or G (either case) for
// 1024, 1024^2 or 1024^3 bytes; nothing for anything else, or too big.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  int shift = 0;
  if (suffix == "K" || suffix == "k") {
    shift = 10;
  } else if (suffix == "M" || suffix == "m") {
    shift = 20;
  } else if (suffix == "G" || suffix == "g") {
    shift = 30;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  if (number > std::numeric_limits<std::uint64_t>::max() >> shift) return std::nullopt;
  return number << shift;
}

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
  command
      .add_option("--max-input", options.max_input,
                  "read at most SIZE bytes (default 1G); SIZE takes a suffix K, M or G\n"
                  "(1024, 1024^2, 1024^3 bytes)")
      ->type_name("SIZE")
      ->transform(CLI::Validator(
          [](std::string& value) -> std::string {
            const std::optional<std::uint64_t> bytes = ParseSize(value);
            if (!bytes) return "not a size: " + value;
            value = std::to_string(*bytes);
            return {};
          },
          ""));
}

// filter and convert: the list as a table file, in place of the other forms.
void DefineTable(CLI::App& command, Options& options) {
  auto* tsv = command.add_flag_callback(
      "--tsv", [&options] { options.output = OutputForm::kTsv; },
      "print the list as the window saves it to a .tsv file");
  auto* csv = command.add_flag_callback(
      "--csv", [&options] { options.output = OutputForm::kCsv; },
      "print the list as the window saves it to a .csv file");
  for (const char* other : {"--rows", "--state"}) {
    tsv->excludes(other);
    csv->excludes(other);
  }
  tsv->excludes(csv);
}

void DefineHosts(CLI::App& command, Options& options) {
  command.add_option("--hash-lookup-host", options.hosts.hash_lookup,
                     "host[:port] or unix:/path of the hash-lookup service");
  command.add_option("--link-query-host", options.hosts.link_query,
                     "host[:port] or unix:/path of the link-query service");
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
  DefineTable(*filter, options);
  filter->add_option("files", options.files, "files read in order; none or - is standard input");
  CLI::App* analyze = app.add_subcommand(
      "analyze", "fetch a web page and pick the links out of it and its scripts");
  DefineOutput(*analyze, options);
  analyze->add_option("address", options.address,
                      "the page's address, http:// or https://; without it, standard input\n"
                      "is the address; trailing white space and line breaks are left out");
  CLI::App* convert = app.add_subcommand("convert", "filter, then turn every link into ed2k://");
  DefineOutput(*convert, options);
  DefineTable(*convert, options);
  DefineHosts(*convert, options);
  convert->add_flag("--open", options.open,
                    "hand every converted link to the desktop's default program for\n"
                    "ed2k: links (the download client registered for x-scheme-handler/ed2k)");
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
