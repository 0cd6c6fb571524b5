// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "links/service_host.h"
#include "usage/help_format.h"
#include "usage/one_of.h"
#include "usage/parse_error.h"

namespace linkmill {

namespace {

// The top-level help's description, set at the end of DefineCommandLine; each subcommand's
// one-line description is passed to add_subcommand instead.
constexpr char kSummary[] = "Runs Linkmill's tasks without a window, for scripts.";

// Footer of the top-level help only, where usage::Paragraphs joins it with kExitStatus; the texts
// below go in the subcommands' footers.
constexpr char kAbout[] =
    "Each command picks every bdhd:// and qvod:// link out of its input and\n"
    "writes the result to standard output. 'linkmill-cli COMMAND --help' shows\n"
    "a command's options and what it prints.";

// In the footer of every subcommand's help. The escaping it describes for --state is what
// EscapeField in cli/output.cpp does, so the two change together.
constexpr char kOutput[] =
    "Output: filter and analyze print the clean links, as the window's input box\n"
    "holds them afterwards; convert prints what \"复制\" copies, every link of 2 bytes\n"
    "or more. Lines end with LF (--crlf: CR LF, the input box's bytes).\n"
    "--rows prints the list, one line per row, the seven cells separated by TAB.\n"
    "--state prints what the window's controls would hold, a stable interface:\n"
    "  input<TAB>text\n"
    "  row<TAB>c0<TAB>...<TAB>c6   (one per row)\n"
    "  log<TAB>message             (one per log line)\n"
    "fields escape \\ as \\\\, TAB as \\t, CR as \\r, LF as \\n.";

constexpr char kPages[] =
    "analyze reads each page and script in its own character set (byte order mark,\n"
    "the Content-Type's charset, a <meta> in the page, else GBK). An https:// page\n"
    "is checked against the system's certificates, or against the file that the\n"
    "environment variable CURL_CA_BUNDLE names. When the page cannot be fetched,\n"
    "nothing but --state goes to standard output.";

// In the footers of filter and convert, the two commands that DefineTable gives --tsv and --csv.
constexpr char kTables[] =
    "--tsv and --csv print the list as the window saves it: UTF-8 whatever the\n"
    "encoding options say, a header row of column titles, CSV with a byte order\n"
    "mark; a failed row's original link and reason in the last two columns;\n"
    "a cell that begins with =, +, -, @, TAB or CR gets a ' in front, so that no\n"
    "spreadsheet runs it as a formula.";

// In the footers of filter and convert. Its 1G matches kDefaultMaxInput in options.h, which
// max_input keeps when --max-input is not given.
constexpr char kInput[] =
    "Input: the files are read as one text, as the window takes text in: without\n"
    "--encoding, as UTF-8 when it is well-formed UTF-8, else as GBK. With\n"
    "--encoding, bytes that are not in that encoding are counted in a warning on\n"
    "standard error. Characters that GBK lacks (Korean, emoji) are kept whole in\n"
    "their GB18030 bytes; the few without any (private use, U+FFFD) are read as '?'\n"
    "and counted in a warning. A zero\n"
    "(NUL) byte is dropped, and the bytes on either side close up. A file that\n"
    "another follows and that does not end with a line end gets one: the input's\n"
    "first line end (CR LF or LF), else LF. More than --max-input bytes (1G unless\n"
    "told) is refused with exit status 1, the file named.";

// Only in convert's footer, since convert is the one command that DefineHosts gives the host
// options.
constexpr char kServiceHosts[] =
    "Service hosts, first found wins: --hash-lookup-host and --link-query-host;\n"
    "the environment (LINKMILL_HASH_LOOKUP_HOST, LINKMILL_LINK_QUERY_HOST);\n"
    "$XDG_CONFIG_HOME/linkmill/linkmill.conf (else ~/.config/linkmill/linkmill.conf);\n"
    "/etc/linkmill/linkmill.conf, a [services] section with hash_lookup_host and\n"
    "link_query_host; the build's default, the user's own socket\n"
    "unix:$XDG_RUNTIME_DIR/linkmill/services.sock (without XDG_RUNTIME_DIR,\n"
    "unix:/tmp/linkmill-UID/services.sock). A host that is not well formed is a\n"
    "wrong command line as an option; from elsewhere it is passed over with a\n"
    "warning that names where it came from.\n"
    "\n"
    "When a service host is that socket or this machine (localhost, 127.0.0.0/8,\n"
    "[::1]) and nothing listens there, convert starts linkmill-services from its\n"
    "own folder on that address, with the default store, and goes on once it\n"
    "listens (3 s at most); a start that fails makes the exit status 1.\n"
    "It ends after 300 s without a request. --no-start-services,\n"
    "LINKMILL_START_SERVICES=0 or start_services = false in [services] turn this\n"
    "off; LINKMILL_SERVICES_IDLE_EXIT or idle_exit set the seconds (0: never).\n"
    "LINKMILL_PARALLEL or parallel in [services] stand in for --parallel.";

constexpr char kProgress[] =
    "convert writes each link as soon as its row and every row above it are done.\n"
    "On a terminal it keeps a progress line on standard error (rows done of all,\n"
    "failures, rows a second), erased at the end; --quiet leaves it out. Ctrl+C\n"
    "(SIGINT) stops the requests, writes what is done and exits with status 130.";

// The last paragraph of every footer, the top-level help's included, so each help text ends with
// the exit statuses.
constexpr char kExitStatus[] =
    "Exit status:\n"
    "  0    every link was found (filter, analyze) or converted (convert)\n"
    "  1    no link was found, a link failed to convert, the services convert had\n"
    "       to start did not come up, --open found no program for ed2k: links or\n"
    "       could not start it, or there was more input than --max-input allows;\n"
    "       the reason goes to standard error (as grep does when it finds nothing)\n"
    "  2    a wrong command line, or a file that cannot be read\n"
    "  130  convert was stopped by SIGINT";

// A number of bytes, or one with the suffix K, M or G (either case) for
// 1024, 1024^2 or 1024^3 bytes; nothing for anything else, or too big.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
  // from_chars reads only digits into an unsigned number. A sign, leading space or empty text
  // gives an error, and a value beyond 64 bits gives result_out_of_range; each of these returns
  // nothing.
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  // suffix is whatever follows the digits. For "512K" it is "K"; for "1.5G" it is ".5G", which
  // matches no branch and is refused.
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
  // The left shift must not lose bits, so number may be at most the largest value shifted right by
  // the same count. With G (shift 30), 17179869183G passes and 17179869184G (2^34) is refused.
  if (number > std::numeric_limits<std::uint64_t>::max() >> shift) return std::nullopt;
  // For "512K" this gives 512 << 10 = 524288 bytes; a bare "4096" keeps shift 0.
  return number << shift;
}

// Adds the options every subcommand shares. It must run before DefineTable on the same command,
// because DefineTable's excludes look up --rows and --state by name.
void DefineOutput(CLI::App& command, Options& options) {
  usage::OneOf(command.add_option_function<std::string>(
                   "--encoding",
                   [&options](const std::string& value) {
                     // Only "gbk" picks GBK, and every other value picks UTF-8. This choice is
                     // kept apart from --output-encoding, and ParseOptions combines the two.
                     options.input_encoding = value == "gbk" ? Encoding::kGbk : Encoding::kUtf8;
                   },
                   "encoding of the input, and of the output unless\n"
                   "--output-encoding says otherwise (without it:\n"
                   "UTF-8 when the input is well-formed UTF-8, else\n"
                   "GBK; the output UTF-8)"),
               {"gbk", "utf-8"});
  usage::OneOf(command.add_option_function<std::string>(
                   "--output-encoding",
                   [&options](const std::string& value) {
                     options.output_encoding = value == "gbk" ? Encoding::kGbk : Encoding::kUtf8;
                   },
                   "encoding of the output (default utf-8)"),
               {"gbk", "utf-8"});
  auto* rows = command.add_flag_callback(
      "--rows", [&options] { options.output = OutputForm::kRows; }, "print the list");
  auto* state = command.add_flag_callback(
      "--state", [&options] { options.output = OutputForm::kState; },
      "print input box, rows and log lines");
  // Both flags write options.output, so with both given the result would depend on which callback
  // ran last; refusing the pair keeps a single form.
  rows->excludes(state);
  command.add_flag("--crlf", options.crlf, "end lines with CR LF");
  command
      .add_option("--max-input", options.max_input,
                  "read at most SIZE bytes (default 1G); SIZE takes\n"
                  "a suffix K, M or G (1024, 1024^2, 1024^3 bytes)")
      ->type_name("SIZE")
      ->transform(CLI::Validator(
          [](std::string& value) -> std::string {
            // The transform turns the text into plain decimal bytes before CLI11 converts it into
            // max_input; for example, "64M" becomes "67108864".
            const std::optional<std::uint64_t> bytes = ParseSize(value);
            // A non-empty return is CLI11's error message and refuses the command line; the empty
            // string accepts the value.
            if (!bytes) return "'" + value + "' is not a size such as 4096, 512K, 64M or 1G";
            value = std::to_string(*bytes);
            return {};
          },
          ""));
}

// filter and convert: the list as a table file, in place of the other forms.
void DefineTable(CLI::App& command, Options& options) {
  auto* tsv = command.add_flag_callback(
      "--tsv", [&options] { options.output = OutputForm::kTsv; },
      "print the list as the window saves a .tsv file");
  auto* csv = command.add_flag_callback(
      "--csv", [&options] { options.output = OutputForm::kCsv; },
      "print the list as the window saves a .csv file");
  // excludes by name looks up options already on command, which DefineOutput added. If
  // DefineOutput had not run first, CLI11 would throw for a missing option.
  for (const char* other : {"--rows", "--state"}) {
    tsv->excludes(other);
    csv->excludes(other);
  }
  // --tsv and --csv both set options.output, so only one of them may stand.
  tsv->excludes(csv);
}

// A host option with a value that is no service host is a wrong command line.
CLI::Validator ServiceHostCheck() {
  return CLI::Validator(
      [](const std::string& value) {
        std::string fault;
        // ParseServiceHost fills fault with the reason when the text does not parse. The empty
        // string returned on success is CLI11's sign of a valid value.
        if (ParseServiceHost(value, &fault)) return std::string();
        return "'" + value + "' is no service host: " + fault;
      },
      "");
}

void DefineHosts(CLI::App& command, Options& options) {
  // The values go straight into options.hosts; the check only rejects a value and never rewrites
  // it.
  command
      .add_option("--hash-lookup-host", options.hosts.hash_lookup,
                  "host[:port] or unix:/path of the hash-lookup\n"
                  "service")
      ->type_name("HOST")
      ->check(ServiceHostCheck());
  command
      .add_option("--link-query-host", options.hosts.link_query,
                  "host[:port] or unix:/path of the link-query\n"
                  "service")
      ->type_name("HOST")
      ->check(ServiceHostCheck());
  command.add_flag_callback(
      "--no-start-services", [&options] { options.hosts.start_services = false; },
      "do not start linkmill-services where nothing\n"
      "listens at a service host on this machine");
  // CLI11 runs the check on the text before the callback converts it to int, so
  // options.hosts.parallel is written only with a value that ParallelOf accepted.
  command
      .add_option_function<int>(
          "--parallel", [&options](const int& n) { options.hosts.parallel = n; },
          "requests kept in flight to each service host,\n"
          "1 to 64 (default 8); 1 asks one at a time")
      ->type_name("N")
      ->check(CLI::Validator(
          [](const std::string& value) {
            return ParallelOf(value) ? std::string()
                                     : "'" + value + "' is not a number from 1 to " +
                                           std::to_string(kMaxParallel);
          },
          ""));
  command.add_flag("-q,--quiet", options.quiet, "no progress line on standard error");
}

}  // namespace

void DefineCommandLine(CLI::App& app, Options& options) {
  // LINKMILL_VERSION is joined to the literal at compile time, so it must expand to a string
  // literal.
  usage::UseHelpFormat(app, "linkmill-cli " LINKMILL_VERSION);
  // Exactly one subcommand must be given; ParseOptions relies on this when it takes the front of
  // the parsed subcommands.
  app.require_subcommand(1);

  // All three subcommands bind to the one Options. Since only one subcommand is parsed, only that
  // subcommand's callbacks and bindings write it.
  CLI::App* filter = app.add_subcommand("filter", "pick the links out of the files' text");
  DefineOutput(*filter, options);
  DefineTable(*filter, options);
  filter->add_option("FILE", options.files, "files read in order; none or - is standard input");
  filter->footer(usage::Paragraphs({kOutput, kTables, kInput, kExitStatus}));

  CLI::App* analyze = app.add_subcommand(
      "analyze", "fetch a web page and pick the links out of it and its scripts");
  DefineOutput(*analyze, options);
  analyze->add_option("ADDRESS", options.address,
                      "the page's address, http:// or https://;\n"
                      "without it, standard input is the address;\n"
                      "trailing white space and line breaks are left out");
  analyze->footer(usage::Paragraphs({kOutput, kPages, kExitStatus}));

  // Only convert gets the host options and --open, on top of DefineOutput and then DefineTable.
  CLI::App* convert = app.add_subcommand("convert", "filter, then turn every link into ed2k://");
  DefineOutput(*convert, options);
  DefineTable(*convert, options);
  DefineHosts(*convert, options);
  convert->add_flag("--open", options.open,
                    "hand every converted link to the desktop's\n"
                    "default program for ed2k: links (the download\n"
                    "client registered for x-scheme-handler/ed2k)");
  convert->add_option("FILE", options.files, "files read in order; none or - is standard input");
  convert->footer(
      usage::Paragraphs({kOutput, kTables, kInput, kServiceHosts, kProgress, kExitStatus}));

  app.description(kSummary);
  app.footer(usage::Paragraphs({kAbout, kExitStatus}));
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& message) {
  Options options;
  // A fresh App and Options are made on each call. The callbacks that DefineCommandLine installs
  // capture options by reference, so both live in this one scope.
  CLI::App app("", "linkmill-cli");
  DefineCommandLine(app, options);

  switch (usage::ParseCommandLine(app, args, message)) {
    case usage::Parsed::kHelp:
      // Help and version return before the encoding and command are worked out below, so only
      // command sets them apart from a run.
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
  // --encoding alone still sets both, as scripts written for it expect.
  options.encoding = options.output_encoding.value_or(options.input_encoding.value_or(Encoding::kUtf8));
  // front() has an element, because a parse that gets here has met require_subcommand(1).
  const std::string chosen = app.get_subcommands().front()->get_name();
  // Any name other than filter or analyze falls to convert, the only other subcommand
  // DefineCommandLine adds.
  options.command = chosen == "filter"    ? Command::kFilter
                    : chosen == "analyze" ? Command::kAnalyze
                                          : Command::kConvert;
  return options;
}

}  // namespace linkmill
