// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-cli: Linkmill's tasks on in-memory controls, for scripts; filter,
// which needs no controls, writes its output as the filter makes it.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/convert_output.h"
#include "cli/encoding.h"
#include "cli/filter_output.h"
#include "cli/input.h"
#include "cli/open_links.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/table_output.h"
#include "links/converted_links.h"
#include "links/filter.h"
#include "local/service_start.h"
#include "tasks/convert_task.h"
#include "tasks/failure_text.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"
#include "tasks/page_analysis_task.h"
#include "tasks/start_task.h"

namespace linkmill {
namespace {

// Why a command did not find or convert everything; empty when it did.
struct Shortfall {
  std::string what;  // in English
  Text reason;       // in GBK, when there is one
  // The page could not be fetched: the input box and the list hold nothing
  // found, so only --state, which shows the log too, prints anything.
  bool fetch_failed = false;
};

constexpr char kNoLink[] = "no link found";

// The stop SIGINT raises while a convert runs.
StopSignal* interrupt_stop = nullptr;

void OnInterrupt(int) { interrupt_stop->Raise(); }

// While it lives, SIGINT stops the convert instead of ending the program, so
// that what is done is written; a second SIGINT ends it as usual.
class StopOnInterrupt {
 public:
  explicit StopOnInterrupt(StopSignal& stop) {
    interrupt_stop = &stop;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &before_);
  }
  ~StopOnInterrupt() { sigaction(SIGINT, &before_, nullptr); }
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

 private:
  struct sigaction before_ {};
};

// A failed start is said on standard error and noted in failed.
StartServices CliServicesStarter(const Settings& settings, bool& failed) {
  return ServicesStarter(settings, [&failed](const Text& host, const ServiceStart& start) {
    std::cerr << "linkmill-cli: cannot start linkmill-services at " << host << ": " << start.reason
              << "\n";
    failed = true;
  });
}

std::optional<Shortfall> RunCommand(const Options& options, const Settings& settings,
                                    MemoryControls& controls, bool& stopped) {
  LatestOnly filters;
  Text reason;
  switch (options.command) {
    case Command::kFilter:
      RunFilter(controls, filters.Begin());
      break;
    case Command::kAnalyze: {
      // Every text that passes starts a filter task of its own, as in the window.
      TaskThreads tasks;
      reason = RunPageAnalysis(controls, [&](Text text) {
        tasks.Start([&controls, turn = filters.Begin(), text = std::move(text)] {
          RunFilter(controls, turn, text);
        });
      });
      tasks.Join();
      break;
    }
    case Command::kConvert: {
      StopSignal stop;
      const StopOnInterrupt interrupt(stop);
      RunFilter(controls, filters.Begin());
      bool start_failed = false;
      ConvertOptions convert;
      convert.parallel = settings.parallel;
      convert.limits = LookupLimits(settings.lookup_timeout);
      convert.notice = [&options](const Text& line) {
        std::cerr << "linkmill-cli: " << GbkToOutput(line, options.encoding) << "\n";
      };
      convert.start_services = CliServicesStarter(settings, start_failed);
      convert.stop = &stop;
      const ConvertReport report = RunConvert(controls, settings.hosts, convert);
      stopped = report.stopped;
      if (stopped) return std::nullopt;
      if (report.failed > 0) {
        return Shortfall{std::to_string(report.failed) + " of " +
                             std::to_string(controls.RowCount()) + " links failed to convert",
                         ConvertFailureText(*report.first_failure)};
      }
      if (start_failed) return Shortfall{"the lookup services did not start", {}};
      break;
    }
    case Command::kHelp:
    case Command::kVersion:
      break;
  }
  if (controls.RowCount() == 0) return Shortfall{kNoLink, reason, !reason.empty()};
  return std::nullopt;
}

int Main(const std::vector<std::string>& args) {
  std::string message;
  const std::optional<Options> options = ParseOptions(args, message);
  if (!options) {
    std::cerr << "linkmill-cli: " << message << "\n";
    return 2;
  }
  if (options->command == Command::kHelp || options->command == Command::kVersion) {
    std::cout << message;
    return 0;
  }
  const Settings settings = ReadSettings(options->hosts, SettingsPlaces::OfThisProcess());
  for (const std::string& warning : settings.warnings)
    std::cerr << "linkmill-cli: " << warning << "\n";
  InputFailure failure;
  std::optional<InputBytes> input = ReadInput(*options, failure);
  if (!input) {
    std::cerr << "linkmill-cli: " << failure.message << "\n";
    return failure.exit_status;
  }
  // Read as the window reads a file, unless told; what a forced encoding
  // cannot read is counted, not passed over without a word.
  const std::string_view bytes(input->data(), input->size());
  const Encoding input_encoding = InputEncodingOf(bytes, options->input_encoding);
  if (options->input_encoding) {
    if (const std::size_t unreadable = UnreadableBytes(bytes, input_encoding); unreadable > 0) {
      std::cerr << "linkmill-cli: warning: " << unreadable << " byte"
                << (unreadable == 1 ? " is" : "s are") << " not "
                << (input_encoding == Encoding::kUtf8 ? "UTF-8" : "GBK") << " (--encoding "
                << (input_encoding == Encoding::kUtf8 ? "utf-8" : "gbk") << ")"
                << (input_encoding == Encoding::kUtf8 ? " and read as '?'" : "") << "\n";
    }
  }
  // Characters GBK lacks are carried in their GB18030 forms; the few without
  // one are counted, whatever the encoding was read in.
  if (const std::size_t without_form = InputToGbk(*input, input_encoding); without_form > 0) {
    std::cerr << "linkmill-cli: warning: " << without_form << " character"
              << (without_form == 1 ? " has" : "s have")
              << " no form in Linkmill's GBK text (private use, U+FFFD) and read as '?'\n";
  }
  std::string_view text(input->data(), input->size());
  if (options->command == Command::kAnalyze) {
    // An address as a shell gives it: "echo URL |" ends it with a line break.
    text = text.substr(0, text.find_last_not_of(" \t\r\n\f\v") + 1);
  }
  std::optional<Shortfall> shortfall;
  bool written = false;
  std::vector<Text> to_open;
  bool stopped = false;
  if (options->command == Command::kFilter) {
    // The text is held once. Escaped text, which is decoded before the scan,
    // moves into a buffer that the filter takes over and decodes over (with
    // the line break it is scanned with); any other is scanned where it lies.
    Text own;
    if (IsEscaped(text)) {
      own.reserve(text.size() + 2);
      own.assign(text);
      input.reset();
      text = own;
    }
    if (options->output == OutputForm::kControlText) {
      bool found = false;
      written = WriteFilteredText(text, &own, *options, stdout, found);
      if (!found) shortfall = Shortfall{kNoLink, {}};
    } else {
      int rows = 0;
      written = WriteFilteredList(text, &own, *options, stdout, rows);
      if (rows == 0) shortfall = Shortfall{kNoLink, {}};
    }
  } else {
    std::optional<ProgressLine> progress;
    if (options->command == Command::kConvert && !options->quiet && isatty(STDERR_FILENO)) {
      progress.emplace(stderr);
    }
    ConvertOutput controls{Text(text), *options, stdout, progress ? &*progress : nullptr};
    shortfall = RunCommand(*options, settings, controls, stopped);
    const bool quiet =
        shortfall && shortfall->fetch_failed && options->output != OutputForm::kState;
    written = quiet || (OutputStreams(*options)   ? controls.ok()
                        : IsTableOutput(*options) ? WriteListTable(controls, *options, stdout)
                                                  : WriteOutput(controls, *options, stdout));
    if (options->open) {
      controls.ReadRows([&](const RowStore& rows) { to_open = ConvertedLinks(rows); });
    }
  }
  if (std::fflush(stdout) != 0 || !written) return 1;
  if (stopped) return 130;
  int status = 0;
  if (shortfall) {
    std::cerr << "linkmill-cli: " << shortfall->what;
    if (!shortfall->reason.empty()) {
      std::cerr << ": " << GbkToOutput(shortfall->reason, options->encoding);
    }
    std::cerr << "\n";
    status = 1;
  }
  // The links that converted go on even when others failed.
  if (!OpenConvertedLinks(to_open)) status = 1;
  return status;
}

}  // namespace
}  // namespace linkmill

int main(int argc, char** argv) {
  return linkmill::Main(std::vector<std::string>(argv + 1, argv + argc));
}
