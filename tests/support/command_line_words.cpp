// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/command_line_words.h"

#include <algorithm>

namespace linkmill {
namespace {

void AddWords(const CLI::App& app, std::vector<std::string>& words) {
  for (const CLI::Option* option : app.get_options()) {
    // CLI11 keeps the names without their dashes, so the dashes are added back.
    for (const std::string& name : option->get_lnames()) words.push_back("--" + name);
    for (const std::string& name : option->get_snames()) words.push_back("-" + name);
  }
  // The filter accepts every subcommand.
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    words.push_back(command->get_name());
    // Recursing adds each subcommand's own options and commands.
    AddWords(*command, words);
  }
}

}  // namespace

std::vector<std::string> CommandLineWords(const CLI::App& app) {
  std::vector<std::string> words;
  AddWords(app, words);
  std::sort(words.begin(), words.end());
  // The sort puts equal names next to each other, so unique drops a name that several commands
  // share, such as --db.
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

}  // namespace linkmill
