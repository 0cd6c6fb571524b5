// SPDX-License-Identifier: GPL-3.0-or-later
// A refused command line in the programs' own words.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace linkmill::usage {

// What was wrong with the command line app refused, then a line that points
// at the help of the command it was for:
//
//   unknown command 'fitler' (did you mean 'filter'?)
//   Try 'linkmill-cli --help'.
//
// An unknown command or option is named, with the nearest real one when one
// is near, else with the commands there are. The program puts its name in
// front.
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error);

// The same shape for a reason found outside CLI11.
std::string RefusalText(const CLI::App& app, const std::string& problem);

enum class Parsed { kOptions, kHelp, kVersion, kRefused };

// Parses args, in the order given, with app: kOptions when they are read;
// for --help and --version, message is the text to print; for a refusal,
// its ParseErrorText.
Parsed ParseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::string& message);

}  // namespace linkmill::usage
