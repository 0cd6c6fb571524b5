// SPDX-License-Identifier: GPL-3.0-or-later
// Every option the window takes is described in its man page.
#include "support/man_page.h"

#include <gtest/gtest.h>

#include "app/command_line.h"

namespace linkmill {
namespace {

TEST(ManPage, LinkmillDescribesEveryOption) {
  std::vector<std::string> words;
  for (const QCommandLineOption& option : CommandLineOptions()) {
    for (const QString& name : option.names()) {
      words.push_back((name.size() == 1 ? "-" : "--") + name.toStdString());
    }
  }
  EXPECT_EQ(UndescribedWords(words, LINKMILL_MAN_PAGES "/linkmill.1"), std::vector<std::string>{});
}

}  // namespace
}  // namespace linkmill
