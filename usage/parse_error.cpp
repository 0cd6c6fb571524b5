// SPDX-License-Identifier: GPL-3.0-or-later
#include "usage/parse_error.h"

#include <vector>

#include "usage/nearest_word.h"

namespace linkmill::usage {
namespace {

// The command the arguments reached: a program's own, or one of its commands.
const CLI::App& ChosenCommand(const CLI::App& app) {
  const CLI::App* command = &app;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  return *command;
}

std::string CommandPath(const CLI::App& command) {
  std::string path = command.get_name();
  for (const CLI::App* up = command.get_parent(); up != nullptr; up = up->get_parent()) {
    // Parents are put in front, giving e.g. "linkmill-cli filter".
    path = up->get_name() + " " + path;
  }
  return path;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub :
       app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); })) {
    names.push_back(sub->get_name());
  }
  return names;
}

std::vector<std::string> OptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option :
       command.get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
    // Names carry their dashes so suggestions compare with what was typed.
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : ", ") + word;
  return joined;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  const std::optional<std::string> nearest = NearestWord(word, candidates);
  return nearest ? " (did you mean '" + *nearest + "'?)" : std::string();
}

// An argument no option or operand took: the first of them is named.
std::string UnexpectedArgument(const CLI::App& app, const CLI::App& command,
                               const std::string& word) {
  // A lone "-" is an argument, not an option.
  if (word.size() > 1 && word.front() == '-') {
    // "--enocding=gbk" gives "--enocding". Without '=', find gives npos and the whole word stays.
    const std::string name = word.substr(0, word.find('='));
    return "unknown option '" + name + "'" + DidYouMean(name, OptionNames(command));
  }
  // Only at the top level, when commands exist, is an unknown word taken for a command.
  if (&command == &app && !CommandNames(app).empty()) {
    const std::string near = DidYouMean(word, CommandNames(app));
    return "unknown command '" + word + "'" +
           (near.empty() ? " (commands: " + Joined(CommandNames(app)) + ")" : near);
  }
  return "unexpected argument '" + word + "'";
}

std::string Problem(const CLI::App& app, const CLI::App& command, const CLI::ParseError& error) {
  // Leftover arguments, those of chosen commands included, win over CLI11's own message.
  const std::vector<std::string> remaining = app.remaining(true);
  if (!remaining.empty()) return UnexpectedArgument(app, command, remaining.front());
  const std::string what = error.what();
  // At the top level, a missing required subcommand surfaces as a RequiredError.
  if (dynamic_cast<const CLI::RequiredError*>(&error) && &command == &app &&
      app.get_require_subcommand_min() > 0) {
    return "no command given (commands: " + Joined(CommandNames(app)) + ")";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
    // CLI11 says "A excludes B".
    const std::size_t at = what.find(" excludes ");
    if (at != std::string::npos) {
      // 10 is the length of " excludes ". "--all excludes --first" becomes "--all and --first
      // cannot be given together".
      return what.substr(0, at) + " and " + what.substr(at + 10) + " cannot be given together";
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    // CLI11 says "NAME: ..." of an option that lacks its value.
    const CLI::Option* option = command.get_option_no_throw(what.substr(0, what.find(':')));
    if (option != nullptr) {
      const std::string type = option->get_type_name();
      return option->get_name() + " wants a value" + (type.empty() ? "" : " (" + type + ")");
    }
  }
  return what;
}

}  // namespace

std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error) {
  return RefusalText(app, Problem(app, ChosenCommand(app), error));
}

std::string RefusalText(const CLI::App& app, const std::string& problem) {
  return problem + "\nTry '" + CommandPath(ChosenCommand(app)) + " --help'.";
}

Parsed ParseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::string& message) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    return Parsed::kHelp;
  } catch (const CLI::CallForVersion&) {
    // The version text gets the line break that help ends with.
    message = app.version() + "\n";
    return Parsed::kVersion;
  } catch (const CLI::ParseError& error) {
    message = ParseErrorText(app, error);
    return Parsed::kRefused;
  }
  return Parsed::kOptions;
}

}  // namespace linkmill::usage
