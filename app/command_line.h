// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command line: linkmill [--hash-lookup-host H]
// [--link-query-host H] [--no-start-services] [--new-window] [TEXT|FILE|URL]. Read before the
// application object exists, so that --help, --version and a wrong command line need no display.
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "local/settings.h"

namespace linkmill {

struct CommandLine {
  HostOptions hosts;
  // What the input box starts with instead of the sample, and filtered at once.
  std::optional<QString> input;
  // Opens a window of its own instead of handing the input to the running one.
  bool new_window = false;
  // Set when no window opens: the status to end with, after printing message
  // (to standard output for status 0, else to standard error).
  std::optional<int> exit_status;
  std::string message;
};

// Every option the window takes: what ParseCommandLine reads, and what the
// man page's test lists.
QList<QCommandLineOption> CommandLineOptions();

// arguments as main received them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace linkmill
