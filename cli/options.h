// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of linkmill-cli, read with CLI11.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/encoding.h"
#include "local/settings.h"

namespace CLI {
class App;
}

namespace linkmill {

enum class Command { kFilter, kAnalyze, kConvert, kHelp, kVersion };
// kTsv and kCsv: the list as the window's "save list" writes it.
enum class OutputForm { kControlText, kRows, kState, kTsv, kCsv };

// What linkmill-cli reads at most, in bytes, unless --max-input says otherwise.
inline constexpr std::uint64_t kDefaultMaxInput = std::uint64_t{1} << 30;

struct Options {
  Command command = Command::kHelp;
  Encoding encoding = Encoding::kUtf8;
  OutputForm output = OutputForm::kControlText;
  // The input box's own "\r\n" line ends in the output, instead of "\n".
  bool crlf = false;
  // convert: hand the converted links to the desktop's handler of ed2k: links.
  bool open = false;
  // convert: no progress line on standard error.
  bool quiet = false;
  HostOptions hosts;
  // filter and convert: the files read one after the other; none or "-" is
  // standard input.
  std::vector<std::string> files;
  // analyze: the address; none means standard input.
  std::optional<std::string> address;
  // The most bytes read from the files (or standard input) together.
  std::uint64_t max_input = kDefaultMaxInput;
};

// linkmill-cli's commands and options, on app, read into options: what
// ParseOptions reads, and what the man page's test lists.
void DefineCommandLine(CLI::App& app, Options& options);

// The options; or, for --help and --version, the text to print in message;
// or nothing, with the reason and a hint in message.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& message);

}  // namespace linkmill
