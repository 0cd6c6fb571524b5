// SPDX-License-Identifier: GPL-3.0-or-later
// Linkmill: pick bdhd and qvod links out of pasted text and turn them into
// ed2k links.
#include <QApplication>
#include <QStringList>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/application_setup.h"
#include "app/command_line.h"
#include "app/display_check.h"
#include "app/launch_input.h"
#include "app/main_window.h"
#include "app/single_window.h"
#include "app/window_settings_note.h"
#include "local/service_start.h"
#include "local/settings.h"
#include "tasks/task_runner.h"

#ifndef LINKMILL_APP_ID
#error "LINKMILL_APP_ID must hold the name of the desktop file, without .desktop"
#endif

int main(int argc, char** argv) {
  using namespace linkmill;
  ReturnBigBuffersAtOnce();
  // Everything the command line asks is settled before Qt looks for a display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const CommandLine line = ParseCommandLine(arguments);
  if (line.exit_status) {
    (*line.exit_status == 0 ? std::cout : std::cerr) << line.message << std::flush;
    return *line.exit_status;
  }
  std::optional<Text> input;
  if (line.input) {
    TextFile argument = InputOfArgument(*line.input);
    // As linkmill-cli does: a file that cannot be read is a wrong command line.
    if (!argument.error.empty()) {
      std::cerr << "linkmill: " << argument.error << '\n';
      return 2;
    }
    input = std::move(argument.text);
  }
  const Settings settings = ReadSettings(line.hosts, SettingsPlaces::OfThisProcess());
  for (const std::string& warning : settings.warnings) {
    std::cerr << "linkmill: " << warning << '\n';
  }

  // Qt sees none of the arguments: they are all the window's own, and a file
  // or link given there must not be taken for one of Qt's options.
  int qt_argc = 1;
  BeginDisplayCheck();
  QApplication app(qt_argc, argv);
  EndDisplayCheck();
  QGuiApplication::setDesktopFileName(QStringLiteral(LINKMILL_APP_ID));
  SetProgramIdentity(app);
  InstallQtTranslation(app);

  const char* ca_bundle = std::getenv("CURL_CA_BUNDLE");
  const SettingsNote settings_note = NoteOfSettings(settings, ca_bundle ? ca_bundle : "");

  // The window of this user and display takes the input, if one runs.
  std::unique_ptr<WindowServer> window_server;
  QString claim_warning;
  if (!line.new_window) {
    WindowClaim claim = ClaimWindow(input);
    if (claim.handed_on) {
      // The running window goes on with its own settings: say so when this
      // start's would have differed, rather than drop them without a word.
      const std::string socket = WindowSocketPath().path.toStdString();
      for (const std::string& difference :
           NoteDifferences(ReadSettingsNote(socket), settings_note)) {
        std::cerr << "linkmill: " << difference << '\n';
      }
      return 0;
    }
    claim_warning = claim.warning;
    if (!claim_warning.isEmpty()) std::cerr << "linkmill: " << claim_warning.toStdString() << '\n';
    window_server = std::move(claim.server);
  }

  const ServiceHosts& hosts = settings.hosts;
  // A failed start is not reported: the rows fail with their own reason.
  const StartServices start_services = ServicesStarter(settings);
  MainWindow window(
      [&hosts, &start_services, &settings](Controls& controls) {
        return std::make_unique<TaskRunner>(controls, TaskStarter(), hosts, start_services,
                                            settings.parallel, settings.lookup_timeout);
      },
      hosts);
  window.ShowSettingsWarnings(settings.warnings);
  // Also in the log: a window user does not see standard error.
  if (!claim_warning.isEmpty()) {
    window.LogWarning(QStringLiteral("无法接收其他启动交来的地址：%1").arg(claim_warning));
  }
  window.show();
  if (input) window.FilterText(*input);
  std::string note_socket;
  if (window_server) {
    note_socket = WindowSocketPath().path.toStdString();
    WriteSettingsNote(note_socket, settings_note);
    window_server->SetHandler([&window](std::optional<Text> text) {
      BringToFront(&window);
      if (text) window.TakeHandedText(*text);
    });
  }
  const int status = app.exec();
  // A later start finds nobody at the socket, instead of a window that ends.
  window_server.reset();
  if (!note_socket.empty()) RemoveSettingsNote(note_socket);
  // The window, going first, stops its tasks and waits for them.
  return status;
}
