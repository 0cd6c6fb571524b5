// SPDX-License-Identifier: GPL-3.0-or-later
// Every option and command a program takes is described in its man page, so
// that the two cannot drift apart.
#include "support/man_page.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "cli/options.h"
#include "services/options.h"
#include "support/command_line_words.h"

namespace linkmill {
namespace {

using Words = std::vector<std::string>;

TEST(ManPage, LinkmillCliDescribesEveryOption) {
  CLI::App app;
  Options options;
  DefineCommandLine(app, options);
  EXPECT_EQ(UndescribedWords(CommandLineWords(app), LINKMILL_MAN_PAGES "/linkmill-cli.1"), Words{});
}

TEST(ManPage, LinkmillServicesDescribesEveryOption) {
  CLI::App app;
  services::Options options;
  services::DefineCommandLine(app, options);
  EXPECT_EQ(UndescribedWords(CommandLineWords(app), LINKMILL_MAN_PAGES "/linkmill-services.1"),
            Words{});
}

// The check itself: a word in running text or inside a longer option does
// not count, nor does a page that cannot be read.
TEST(ManPage, CountsOnlyWholeWordsInItemTags) {
  EXPECT_EQ(UndescribedWords({"--idle", "--quiet", "-q", "--rows", "forget-demo", "--db"},
                             LINKMILL_MAN_PAGES "/linkmill-services.1"),
            (Words{"--idle", "--rows"}));
  EXPECT_EQ(UndescribedWords({"--db"}, "/nonexistent/page.1"),
            (Words{"(no .TP item in /nonexistent/page.1)", "--db"}));
}

}  // namespace
}  // namespace linkmill
