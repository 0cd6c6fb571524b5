// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/display_check.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace linkmill {

namespace {

// A message Qt logged while the check ran, kept with its type and category so it can be passed on
// later; file, line and function are not kept.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};

// The handler in place before BeginDisplayCheck; null when Qt's default handler was in use.
QtMessageHandler g_previous = nullptr;
std::vector<HeldMessage> g_held;

// For example, DISPLAY=:0 with WAYLAND_DISPLAY empty gives "DISPLAY=:0" and "WAYLAND_DISPLAY
// unset"; a variable set to the empty string counts as unset.
std::string Described(const char* variable) {
  const QByteArray value = qgetenv(variable);
  if (value.isEmpty()) return std::string(variable) + " unset";
  return std::string(variable) + "=" + value.toStdString();
}

void HoldOrExit(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Only a fatal message ends the process; every other message is held, so nothing is printed
  // until EndDisplayCheck.
  if (type != QtFatalMsg) {
    g_held.push_back({type, QByteArray(context.category), text});
    return;
  }
  std::cerr << "linkmill: cannot open the window: no display could be reached ("
            << Described("DISPLAY") << ", " << Described("WAYLAND_DISPLAY")
            << "); linkmill-cli works without one\n"
            << std::flush;
  // _Exit ends the process at once, before Qt can abort, and runs no atexit handlers or
  // destructors; the held messages are dropped unprinted.
  std::_Exit(1);
}

}  // namespace

void BeginDisplayCheck() { g_previous = qInstallMessageHandler(HoldOrExit); }

void EndDisplayCheck() {
  qInstallMessageHandler(g_previous);
  for (const HeldMessage& held : g_held) {
    // The message goes on with its category alone: the file, line and function it came from are
    // gone.
    const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
    g_previous != nullptr ? g_previous(held.type, context, held.text)
                          : qt_message_output(held.type, context, held.text);
  }
  // Swapping with an empty vector frees the storage as well as the elements.
  std::vector<HeldMessage>().swap(g_held);
}

}  // namespace linkmill
