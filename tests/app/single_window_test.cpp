// SPDX-License-Identifier: GPL-3.0-or-later
// One window per user and display: where the running window listens, and a
// later start's input reaching it, over a socket left behind or none at all.
#include "app/single_window.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

#include "window_test_support.h"

namespace linkmill {
namespace {

// Sets an environment variable for the life of the object (unset: nullopt).
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<QByteArray>& value)
      : name_(name),
        old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
    Set(value);
  }
  ~ScopedVariable() { Set(old_); }

 private:
  void Set(const std::optional<QByteArray>& value) {
    if (value) {
      qputenv(name_, *value);
    } else {
      qunsetenv(name_);
    }
  }
  const char* name_;
  std::optional<QByteArray> old_;
};

TEST(WindowSocketPathTest, OneSocketPerDisplayInAPrivateFolder) {
  QTemporaryDir runtime;
  ScopedVariable runtime_dir("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  const struct {
    std::optional<QByteArray> wayland;
    std::optional<QByteArray> x11;
    QString want;
  } cases[] = {
      {std::nullopt, ":0", QStringLiteral("window-_0.sock")},
      {std::nullopt, ":0.0", QStringLiteral("window-_0.sock")},  // one display, screen 0
      {std::nullopt, ":1", QStringLiteral("window-_1.sock")},
      {std::nullopt, "localhost:10.0", QStringLiteral("window-localhost_10.sock")},
      {"wayland-0", ":0", QStringLiteral("window-wayland-0.sock")},
      {"/run/user/1000/wayland-1", std::nullopt,
       QStringLiteral("window-_run_user_1000_wayland-1.sock")},
      {"", ":2", QStringLiteral("window-_2.sock")},
      {std::nullopt, std::nullopt, QStringLiteral("window.sock")},
  };
  for (const auto& c : cases) {
    ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedVariable x11("DISPLAY", c.x11);
    const WindowSocketPlace place = WindowSocketPath();
    EXPECT_EQ(place.error, QString());
    EXPECT_EQ(place.path, runtime.filePath(QStringLiteral("linkmill/") + c.want));
  }
  struct stat folder {};
  ASSERT_EQ(stat(runtime.filePath(QStringLiteral("linkmill")).toLocal8Bit().constData(), &folder),
            0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  // A folder that others may enter is not the user's alone: no socket there.
  QTemporaryDir open_runtime;
  ASSERT_TRUE(QDir(open_runtime.path()).mkdir(QStringLiteral("linkmill")));
  chmod(open_runtime.filePath(QStringLiteral("linkmill")).toLocal8Bit().constData(), 0755);
  ScopedVariable open_dir("XDG_RUNTIME_DIR", open_runtime.path().toLocal8Bit());
  const WindowSocketPlace refused = WindowSocketPath();
  EXPECT_EQ(refused.path, QString());
  EXPECT_TRUE(refused.error.contains(QStringLiteral("not 0700"))) << refused.error.toStdString();
}

// Hands input to path from another thread, as a later start of the program
// would, while this thread runs the window's event loop.
bool HandOver(const QString& path, const std::optional<Text>& input) {
  auto handed = std::async(std::launch::async, [&] { return HandToRunningWindow(path, input); });
  EXPECT_TRUE(RunEventsUntil(
      [&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  return handed.get();
}

// Leaves a socket file at path that nobody listens at, as a window that was
// killed leaves its own.
void LeaveStaleSocket(const QString& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = path.toLocal8Bit();
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  close(fd);
  ASSERT_TRUE(QFileInfo::exists(path));
}

TEST(WindowServerTest, TakesWhatALaterStartHandsOver) {
  EnsureApplication();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("window-_9.sock"));
  EXPECT_FALSE(HandOver(path, Text("x"))) << "nobody listens yet";
  LeaveStaleSocket(path);
  EXPECT_FALSE(HandOver(path, Text("x"))) << "a socket left behind";

  WindowServer server;
  std::vector<std::optional<Text>> asked;
  server.SetHandler([&asked](std::optional<Text> input) { asked.push_back(std::move(input)); });
  QString error;
  ASSERT_TRUE(server.Listen(path, error)) << error.toStdString();
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  std::string big;
  while (big.size() < (3u << 20))
    big += "\xD3\xB0 bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|a\r\n";
  const std::optional<Text> inputs[] = {
      std::nullopt,  // no argument: only raise the window
      Text("bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|\xD3\xB0.rmvb"),
      Text(),  // an empty argument is still an argument
      big,
  };
  for (const auto& input : inputs) {
    asked.clear();
    EXPECT_TRUE(HandOver(path, input));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().has_value(), input.has_value());
    if (input) {
      EXPECT_TRUE(*asked.front() == *input) << input->size() << " bytes";
    }
  }
}

// A window that lives but does not answer (its event loop busy for a while)
// keeps its socket name: a later start asks it again, then gives up without
// taking the name or making a second server there, and the window takes
// what is handed over once it is free again.
TEST(WindowServerTest, ABusyWindowKeepsItsName) {
  EnsureApplication();
  QTemporaryDir runtime;
  ScopedVariable runtime_dir("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  ScopedVariable wayland("WAYLAND_DISPLAY", std::nullopt);
  ScopedVariable x11("DISPLAY", QByteArray(":9"));
  const QString path = WindowSocketPath().path;
  ASSERT_FALSE(path.isEmpty());
  WindowServer busy;
  QString error;
  ASSERT_TRUE(busy.Listen(path, error)) << error.toStdString();
  EXPECT_TRUE(WindowAlive(path));

  // This thread runs no events meanwhile: the window is busy.
  const WindowClaim claim = ClaimWindow(Text("x"), std::chrono::milliseconds(500));
  EXPECT_FALSE(claim.handed_on);
  EXPECT_EQ(claim.server, nullptr) << "a second server took the busy window's name";
  EXPECT_FALSE(claim.warning.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(path)) << "the busy window's socket was removed";

  EXPECT_TRUE(HandOver(path, Text("y"))) << "the window no longer answers at its name";
}

}  // namespace
}  // namespace linkmill
