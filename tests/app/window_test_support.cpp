// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdlib>

#include "app/gbk_codec.h"

namespace linkmill {

namespace {

// Shared by every wait below. Only a hang reaches it, so it can stay long without slowing tests
// that pass.
constexpr int kGuardMilliseconds = 30000;

}  // namespace

// A second call finds the instance and returns. The platform is forced to offscreen only when the
// variable is empty, so a caller's choice stands.
void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QApplication keeps using argc and argv for its whole life; locals would dangle
  // once this returns.
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives as long as the test program
  // The static folder lives until the program ends. Pointing native user-scope settings into it
  // keeps tests away from the user's real settings.
  static QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
}

// Clears the "linkmill" / "window" settings under the redirected path, so it must run after
// EnsureApplication.
void ForgetWindowState() {
  QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("linkmill"),
            QStringLiteral("window"))
      .clear();
}

// done() is checked before the guard, so a condition already true returns at once. Each turn
// handles events for up to 10 ms, then sleeps 1 ms.
bool RunEventsUntil(const std::function<bool()>& done) {
  QDeadlineTimer guard(kGuardMilliseconds);
  while (!done()) {
    if (guard.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

ShownBox RunWithMessageBox(const std::function<void()>& action,
                           const std::function<bool()>& while_open) {
  ShownBox seen;
  QDeadlineTimer guard(kGuardMilliseconds);
  // The timer still fires while action blocks, because a modal box runs its own event loop.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // Only the first sighting is recorded, so polls while the box waits do not overwrite it.
    if (!seen.shown) {
      seen.shown = true;
      seen.title = box->windowTitle();
      seen.text = box->text();
      seen.has_icon = box->icon() != QMessageBox::NoIcon;
      seen.button_count = static_cast<int>(box->buttons().size());
    }
    // The box stays open until while_open agrees or the guard expires. Polling stops before the
    // click so the handler cannot click twice.
    if (!while_open() && !guard.hasExpired()) return;
    poll.stop();
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  action();
  poll.stop();
  return seen;
}

// close runs once per new box. If that box is still active after the guard, it counts as not
// closed and gets OK. No box seen also gives false.
bool MessageBoxClosesBy(const std::function<void()>& action,
                        const std::function<void(QWidget* box)>& close) {
  bool closed = true;
  QDeadlineTimer guard(kGuardMilliseconds);
  QMessageBox* seen = nullptr;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (box != seen) {
      seen = box;
      close(box);
    } else if (guard.hasExpired()) {
      closed = false;
      poll.stop();
      box->button(QMessageBox::Ok)->click();
    }
  });
  poll.start();
  action();
  poll.stop();
  return closed && seen != nullptr;
}

// char8_t text is reinterpreted as char for fromUtf8, then converted with UnicodeToGbk.
Text Gbk(const char8_t* utf8) {
  return UnicodeToGbk(QString::fromUtf8(reinterpret_cast<const char*>(utf8)));
}

}  // namespace linkmill

// Under LeakSanitizer: fontconfig keeps the font patterns that Qt looked up
// until the process ends and never frees them; that is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
