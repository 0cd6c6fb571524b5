// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-cli: Linkmill's tasks on in-memory controls, for scripts; plain filter,
// which needs no list, writes the clean links as the filter finds them.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/encoding.h"
#include "cli/filter_output.h"
#include "cli/input.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/task_group.h"
#include "tasks/convert_task.h"
#include "tasks/failure_text.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"
#include "tasks/page_analysis_task.h"
#include "tasks/service_start.h"

namespace linkmill {
namespace {

// Why a command did not find or convert everything; empty when it did.
struct Shortfall {
  std::string what;  // in English
  Text reason;       // in GBK, when there is one
};

constexpr char kNoLink[] = "no link found";

// Starts the services at a loopback host where nothing listens; a failure is
// said on standard error, and the rows then fail with their own reason.
StartServices ServicesStarter(const Settings& settings) {
  if (!settings.start_services) return {};
  const ServiceStartOptions options{ServicesProgramBesideThisOne(), settings.services_idle_exit};
  return [options](const Text& host) {
    const ServiceStart start = StartServicesAt(host, options);
    if (start.outcome == ServiceStart::Outcome::kFailed) {
      std::cerr << "linkmill-cli: cannot start linkmill-services at " << host << ": "
                << start.reason << "\n";
    }
  };
}

std::optional<Shortfall> RunCommand(const Options& options, const Settings& settings,
                                    MemoryControls& controls) {
  LatestOnly filters;
  Text reason;
  switch (options.command) {
    case Command::kFilter:
      RunFilter(controls, filters.Begin());
      break;
    case Command::kAnalyze: {
      // Every text that passes starts a filter task of its own, as in the window.
      TaskGroup tasks;
      reason = RunPageAnalysis(controls, [&](Text text) {
        tasks.Start([&controls, turn = filters.Begin(), text = std::move(text)] {
          RunFilter(controls, turn, text);
        });
      });
      tasks.Wait();
      break;
    }
    case Command::kConvert: {
      RunFilter(controls, filters.Begin());
      ConvertOptions convert;
      convert.parallel = settings.parallel;
      convert.start_services = ServicesStarter(settings);
      const ConvertReport report = RunConvert(controls, settings.hosts, convert);
      if (report.failed > 0) {
        return Shortfall{std::to_string(report.failed) + " of " +
                             std::to_string(controls.RowCount()) + " links failed to convert",
                         ConvertFailureText(*report.first_failure)};
      }
      break;
    }
    case Command::kHelp:
    case Command::kVersion:
      break;
  }
  if (controls.RowCount() == 0) return Shortfall{kNoLink, reason};
  return std::nullopt;
}

int Main(const std::vector<std::string>& args) {
  std::string message;
  const std::optional<Options> options = ParseOptions(args, message);
  if (!options) {
    std::cerr << "linkmill-cli: " << message << "\nTry 'linkmill-cli --help'.\n";
    return 2;
  }
  if (options->command == Command::kHelp || options->command == Command::kVersion) {
    std::cout << message;
    return 0;
  }
  const Settings settings = ReadSettings(options->hosts, SettingsPlaces::OfThisProcess());
  for (const std::string& warning : settings.warnings)
    std::cerr << "linkmill-cli: " << warning << "\n";
  std::string error;
  const std::optional<InputBytes> input = ReadInput(*options, error);
  if (!input) {
    std::cerr << "linkmill-cli: " << error << "\n";
    return 2;
  }
  Text converted;
  const std::string_view text = InputAsGbk(*input, options->encoding, converted);
  std::optional<Shortfall> shortfall;
  bool written = false;
  if (options->command == Command::kFilter && options->output == OutputForm::kControlText) {
    bool found = false;
    written = WriteFilteredText(text, *options, stdout, found);
    if (!found) shortfall = Shortfall{kNoLink, {}};
  } else {
    MemoryControls controls{Text(text)};
    shortfall = RunCommand(*options, settings, controls);
    written = WriteInEncoding(RenderOutput(controls, *options), options->encoding, stdout);
  }
  if (std::fflush(stdout) != 0 || !written) return 1;
  if (!shortfall) return 0;
  std::cerr << "linkmill-cli: " << shortfall->what;
  if (!shortfall->reason.empty()) {
    std::cerr << ": " << GbkToOutput(shortfall->reason, options->encoding);
  }
  std::cerr << "\n";
  return 1;
}

}  // namespace
}  // namespace linkmill

int main(int argc, char** argv) {
  return linkmill::Main(std::vector<std::string>(argv + 1, argv + argc));
}
