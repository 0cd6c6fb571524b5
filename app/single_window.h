// SPDX-License-Identifier: GPL-3.0-or-later
// One window per user and display: a later start of the program hands its
// input to the window that runs already, over a local socket in the user's
// private folder, and ends.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "text/types.h"

class QLocalServer;
class QLockFile;
class QWidget;

namespace linkmill {

// Where the window of this user and display listens: a socket named after the
// display ($WAYLAND_DISPLAY, else $DISPLAY) in $XDG_RUNTIME_DIR/linkmill/, or
// without that in /tmp/linkmill-<uid>/; either folder is made the user's
// alone (mode 0700). error says why there is no such place.
struct WindowSocketPlace {
  QString path;
  QString error;
};
WindowSocketPlace WindowSocketPath();

// What a later start asks of the running window: raise itself, and filter
// input when there is one.
using WindowAsked = std::function<void(std::optional<Text> input)>;

// The running window's end of the socket.
class WindowServer : public QObject {
  Q_OBJECT

 public:
  explicit WindowServer(QObject* parent = nullptr);
  ~WindowServer() override;

  // What to do when asked; until it is set, a request is answered and dropped.
  void SetHandler(WindowAsked asked) { asked_ = std::move(asked); }

  // Listens at path, taking over a socket file that nobody listens at any
  // more; error says why not. The window holds the lock beside the socket
  // (path + ".owner") for as long as it lives, so that a later start can
  // tell a window that is busy from one that is gone: a name whose lock a
  // living process holds is never taken over.
  bool Listen(const QString& path, QString& error);

 private:
  void Take();
  QLocalServer* server_;
  WindowAsked asked_;
  std::unique_ptr<QLockFile> owner_;
};

// Whether a living process holds the lock of the window socket at path.
bool WindowAlive(const QString& path);

// Hands input (nothing: only raise) to the window that listens at path; false
// when no window took it.
bool HandToRunningWindow(const QString& path, const std::optional<Text>& input);

// Either the input went to the window that runs already (handed_on), or this
// start is the window of its user and display and server takes the later
// starts' inputs (none, with a warning, when it cannot listen).
struct WindowClaim {
  bool handed_on = false;
  std::unique_ptr<WindowServer> server;
  QString warning;
};
// A window that is alive but does not answer (busy for a moment) is asked
// again for up to busy_wait before this start gives up on it; its socket name
// stays its own, and this start then has no server and a warning.
constexpr std::chrono::milliseconds kBusyWindowWait{30'000};
WindowClaim ClaimWindow(const std::optional<Text>& input,
                        std::chrono::milliseconds busy_wait = kBusyWindowWait);

// Brings a window to the front of the desktop, out of its minimised state.
void BringToFront(QWidget* window);

}  // namespace linkmill
