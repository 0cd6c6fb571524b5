// SPDX-License-Identifier: GPL-3.0-or-later
// The help of a CLI11 command line in the shape people know from other tools:
//
//   Usage: NAME [COMMAND] [OPTION]... [ARGUMENT]...
//   One line on what it does.
//
//   Commands:  (when it has any)
//   Arguments: (its operands)
//   Options:   values named plainly (--encoding gbk|utf-8), and what an
//              option cannot go with said in words; help and version last
//
//   The footer: the longer text, one command's own.
#pragma once

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <string>

namespace linkmill::usage {

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
  std::string make_positionals(const CLI::App* app) const override;
  std::string make_option_name(const CLI::Option* option, bool is_positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_option_desc(const CLI::Option* option) const override;
  std::string make_option_usage(const CLI::Option* option) const override;

 private:
  std::string MakeOptions(const CLI::App* app) const;
};

// Sets up app's help: the formatter above, and -h/--help and --version
// described as the other programs describe them. Commands added afterwards
// take both over.
void UseHelpFormat(CLI::App& app, const std::string& version);

// A help's footer made of texts, a blank line between each two.
std::string Paragraphs(std::initializer_list<const char*> parts);

}  // namespace linkmill::usage
