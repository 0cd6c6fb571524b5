// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QWidget>
#include <QtEndian>
#include <memory>
#include <string>
#include <utility>

#include "local/user_services.h"

namespace linkmill {

namespace {

// A message: one kind byte, and for kFilter a 32-bit big-endian length and
// the GBK text. The window answers with kTaken once it has it.
constexpr char kRaise = 'R';
constexpr char kFilter = 'F';
constexpr char kTaken = 'k';
constexpr int kHeaderSize = 5;
// A bound for what a peer may make the window hold; the text of a big file.
constexpr quint32 kMaxText = 256u << 20;

// Local, so a refused or missing socket answers at once; the running window
// may be busy for a moment before it reads.
constexpr int kConnectMilliseconds = 2000;
constexpr int kAnswerMilliseconds = 5000;

// The display's name as a file name: ":0.0" and ":0" are one display.
QString DisplayPart() {
  QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (display.isEmpty()) {
    display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(u':');
    const qsizetype dot = display.lastIndexOf(u'.');
    if (colon >= 0 && dot > colon) display.truncate(dot);
  }
  for (QChar& c : display) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                       (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    if (!plain) c = u'_';
  }
  return display;
}

}  // namespace

WindowSocketPlace WindowSocketPath() {
  // Beside the user's own services, in the folder only they may enter.
  const std::string folder = UserServicesPlaceOf(ProcessEnvironment()).folder;
  WindowSocketPlace place;
  if (std::string error; !MakePrivateFolder(folder, &error)) {
    place.error = QString::fromStdString(error);
  } else {
    const QString display = DisplayPart();
    place.path = QDir(QString::fromStdString(folder))
                     .filePath(display.isEmpty() ? QStringLiteral("window.sock")
                                                 : QStringLiteral("window-%1.sock").arg(display));
  }
  return place;
}

static QString OwnerLockPath(const QString& path) { return path + QStringLiteral(".owner"); }

bool WindowAlive(const QString& path) {
  QLockFile owner(OwnerLockPath(path));
  // Stale only when its process is gone, however old.
  owner.setStaleLockTime(0);
  if (owner.tryLock(0)) {
    owner.unlock();
    return false;
  }
  return owner.error() == QLockFile::LockFailedError;
}

WindowServer::WindowServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &WindowServer::Take);
}

// The socket goes first (QLocalServer removes its name), then the lock.
WindowServer::~WindowServer() {
  server_->close();
}

bool WindowServer::Listen(const QString& path, QString& error) {
  auto owner = std::make_unique<QLockFile>(OwnerLockPath(path));
  owner->setStaleLockTime(0);
  if (!owner->tryLock(0)) {
    error = owner->error() == QLockFile::LockFailedError
                ? QStringLiteral("%1: a running window holds it").arg(path)
                : QStringLiteral("%1: its lock cannot be made").arg(path);
    return false;
  }
  // Nobody holds the lock: what lies at path is left over from a window that
  // ended without removing it.
  QLocalServer::removeServer(path);
  if (server_->listen(path)) {
    owner_ = std::move(owner);
    return true;
  }
  error = QStringLiteral("%1: %2").arg(path, server_->errorString());
  return false;
}

void WindowServer::Take() {
  while (QLocalSocket* peer = server_->nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    connect(peer, &QLocalSocket::readyRead, this, [this, peer, received] {
      received->append(peer->readAll());
      if (received->isEmpty()) return;
      std::optional<Text> input;
      if (received->front() == kFilter) {
        if (received->size() < kHeaderSize) return;
        const quint32 length = qFromBigEndian<quint32>(received->constData() + 1);
        if (length > kMaxText) {
          peer->abort();
          return;
        }
        if (received->size() < kHeaderSize + static_cast<qsizetype>(length)) return;
        input = Text(received->constData() + kHeaderSize, length);
      } else if (received->front() != kRaise) {
        peer->abort();
        return;
      }
      received->clear();
      peer->write(&kTaken, 1);
      peer->flush();
      if (asked_) asked_(std::move(input));
    });
  }
}

bool HandToRunningWindow(const QString& path, const std::optional<Text>& input) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kConnectMilliseconds)) return false;
  QByteArray message(1, input ? kFilter : kRaise);
  if (input) {
    if (input->size() > kMaxText) return false;
    char length[4];
    qToBigEndian(static_cast<quint32>(input->size()), length);
    message.append(length, sizeof length);
    message.append(input->data(), static_cast<qsizetype>(input->size()));
  }
  socket.write(message);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kAnswerMilliseconds)) return false;
  }
  char answer = 0;
  if (!socket.waitForReadyRead(kAnswerMilliseconds) || !socket.getChar(&answer)) return false;
  return answer == kTaken;
}

WindowClaim ClaimWindow(const std::optional<Text>& input, std::chrono::milliseconds busy_wait) {
  WindowClaim claim;
  const WindowSocketPlace place = WindowSocketPath();
  if (!place.path.isEmpty()) {
    // Two starts at the same moment must not both take the name: each
    // looks for a window and listens under the lock.
    // A lock that stays taken (a start that hangs) is passed over after a while.
    QLockFile lock(place.path + QStringLiteral(".lock"));
    lock.tryLock(kConnectMilliseconds + kAnswerMilliseconds);
    if (QFileInfo::exists(place.path) && HandToRunningWindow(place.path, input)) {
      claim.handed_on = true;
      return claim;
    }
    // A window that did not answer but holds its lock lives, busy for a
    // moment: it is asked again, and its name is never taken from it.
    QElapsedTimer waited;
    waited.start();
    while (WindowAlive(place.path)) {
      if (!QFileInfo::exists(place.path)) {
        QThread::msleep(100);  // the window is still making its socket
      } else if (HandToRunningWindow(place.path, input)) {
        claim.handed_on = true;
        return claim;
      }
      if (waited.elapsed() >= busy_wait.count()) {
        claim.warning =
            QStringLiteral("%1: the running window does not answer; it keeps its socket")
                .arg(place.path);
        return claim;
      }
    }
    auto server = std::make_unique<WindowServer>();
    QString error;
    if (server->Listen(place.path, error)) {
      claim.server = std::move(server);
    } else {
      claim.warning = error;
    }
  } else {
    claim.warning = place.error;
  }
  return claim;
}

void BringToFront(QWidget* window) {
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace linkmill
