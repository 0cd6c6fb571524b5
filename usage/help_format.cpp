// SPDX-License-Identifier: GPL-3.0-or-later
#include "usage/help_format.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "text/ascii.h"

namespace linkmill::usage {
namespace {

// Descriptions are written for the columns after the option's, up to 80.
constexpr std::size_t kColumn = 30;
// make_option_desc measures against this column to decide whether the exclusion note fits on the
// description's last line.
constexpr std::size_t kLineEnd = 80;

bool IsHelpOrVersion(const CLI::Option* option) {
  return option->check_lname("help") || option->check_lname("version");
}

// CLI11 marks an option that takes any number of values with this maximum, so such names get "..."
// in usage and in the argument list.
bool TakesMany(const CLI::Option* option) {
  return option->get_expected_max() >= CLI::detail::expected_max_vector_size;
}

// "a", "a or b", "a, b or c".
std::string OrList(const std::vector<std::string>& words) {
  std::string list;
  // For {"a", "b", "c"}: i = 1 adds ", " and i = 2, the last, adds " or ".
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
    list += words[i];
  }
  return list;
}

}  // namespace

// Option descriptions start at column 30. Command descriptions use their own width in
// make_subcommands.
HelpFormatter::HelpFormatter() { column_width(kColumn); }

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode /*mode*/) const {
  // The mode is ignored and commands are always listed in Normal mode. The sections come in the
  // order the header shows, and the footer follows only when non-empty.
  std::string help = make_usage(app, name) + make_description(app) +
                     make_subcommands(app, CLI::AppFormatMode::Normal) + make_positionals(app) +
                     MakeOptions(app);
  const std::string footer = make_footer(app);
  if (!footer.empty()) help += "\n" + footer;
  return help;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
  std::string usage = "Usage: " + name;
  // Subcommands with an empty name are skipped here and in every command list below.
  const bool has_commands =
      !app->get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); }).empty();
  // A required command goes unbracketed straight after the name. An optional one becomes
  // "[COMMAND]" after the operands.
  const bool command_required = has_commands && app->get_require_subcommand_min() > 0;
  if (command_required) usage += " COMMAND";
  if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty()) {
    usage += " [OPTION]...";
  }
  for (const CLI::Option* positional :
       app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
    usage += " " + make_option_usage(positional);
  }
  if (has_commands && !command_required) usage += " [COMMAND]";
  return usage + "\n";
}

// The line under "Usage:" is a sentence; the same words in a list of
// commands are not.
std::string HelpFormatter::make_description(const CLI::App* app) const {
  std::string description = app->get_description();
  if (description.empty()) return {};
  // "filter links" becomes "Filter links.".
  description.front() = AsciiUpper(description.front());
  if (description.back() != '.') description += '.';
  return description + "\n";
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode) const {
  const std::vector<const CLI::App*> commands =
      app->get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
  if (commands.empty()) return {};
  // Command names are short: their descriptions start closer than options'.
  std::size_t width = 0;
  // With commands "filter" and "count", width is 6 and descriptions start at column 11.
  for (const CLI::App* command : commands) width = std::max(width, command->get_name().size());
  std::ostringstream out;
  out << "\nCommands:\n";
  for (const CLI::App* command : commands) {
    CLI::detail::format_help(out, command->get_name(), command->get_description(), width + 5);
  }
  return out.str();
}

std::string HelpFormatter::make_positionals(const CLI::App* app) const {
  const std::vector<const CLI::Option*> positionals = app->get_options(
      [](const CLI::Option* o) { return o->get_positional() && !o->get_group().empty(); });
  if (positionals.empty()) return {};
  std::string out = "\nArguments:\n";
  for (const CLI::Option* positional : positionals) out += make_option(positional, true);
  return out;
}

std::string HelpFormatter::MakeOptions(const CLI::App* app) const {
  std::vector<const CLI::Option*> options = app->get_options(
      [](const CLI::Option* o) { return o->nonpositional() && !o->get_group().empty(); });
  if (options.empty()) return {};
  // The partition is stable, so both halves keep their order and help and version end up last.
  std::stable_partition(options.begin(), options.end(),
                        [](const CLI::Option* o) { return !IsHelpOrVersion(o); });
  std::string out = "\nOptions:\n";
  for (const CLI::Option* option : options) out += make_option(option, false);
  return out;
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool is_positional) const {
  if (is_positional) return option->get_name(true, false) + (TakesMany(option) ? "..." : "");
  std::string names = option->get_name(false, true);
  // Puts a space after each comma, "-h,--help" to "-h, --help". The search resumes at at + 2 to
  // step over the space just inserted.
  for (std::size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2)) {
    names.insert(at + 1, " ");
  }
  return names;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  // Flags take no value, so nothing follows their names.
  if (option->get_positional() || option->get_type_size() == 0) return {};
  const std::string type = option->get_type_name();
  return type.empty() ? std::string() : " " + type;
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
  std::string description = option->get_description();
  if (option->get_excludes().empty()) return description;
  std::vector<std::string> others;
  for (const CLI::Option* other : option->get_excludes()) others.push_back(other->get_name());
  // Sorted so the note reads the same whatever order the exclusions were declared in.
  std::sort(others.begin(), others.end());
  const std::string exclusion = "not with " + OrList(others);
  // Without a line break, rfind gives npos and npos + 1 wraps to 0, so the whole description
  // counts. For a 30-byte description and "not with --all" (14 bytes), 30 + 30 + 2 + 14 = 76 fits,
  // joined by "; ".
  const std::size_t last_line = description.size() - (description.rfind('\n') + 1);
  const bool fits = kColumn + last_line + 2 + exclusion.size() <= kLineEnd;
  return description + (fits ? "; " : "\n") + exclusion;
}

std::string HelpFormatter::make_option_usage(const CLI::Option* option) const {
  const std::string name = option->get_name(true, false);
  // A required many-valued operand prints "NAME...", an optional one "[NAME]...".
  if (TakesMany(option)) return option->get_required() ? name + "..." : "[" + name + "]...";
  return option->get_required() ? name : "[" + name + "]";
}

void UseHelpFormat(CLI::App& app, const std::string& version) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", version, "print the version and exit");
}

std::string Paragraphs(std::initializer_list<const char*> parts) {
  std::string text;
  // {"A", "B"} gives "A\n\nB".
  for (const char* part : parts) text += (text.empty() ? "" : "\n\n") + std::string(part);
  return text;
}

}  // namespace linkmill::usage
