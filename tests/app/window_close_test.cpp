// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the window while its tasks wait: the window lets them go, stops
// them and waits for them, and none of them touches it afterwards (the
// sanitizer builds run these too).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QPushButton>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "app/ui_call.h"
#include "links/sample_input.h"
#include "support/http_test_server.h"
#include "support/waiting.h"
#include "tasks/task_runner.h"
#include "window_test_support.h"

namespace linkmill {
namespace {

using testing::HttpTestServer;
using testing::kWaitDeadline;
using testing::Signal;

// Ends the test program when ended is not set within the deadline: a window
// that waits for ever on its tasks would otherwise hang it.
class Watchdog {
 public:
  explicit Watchdog(const char* what)
      : thread_([this, what] {
          if (ended_.Wait(kWaitDeadline)) return;
          std::fprintf(stderr, "still waiting after %lld s: %s\n",
                       static_cast<long long>(kWaitDeadline.count()), what);
          std::abort();
        }) {}
  ~Watchdog() {
    ended_.Set();
    thread_.join();
  }

 private:
  Signal ended_;
  std::thread thread_;
};

// A task waiting on the UI thread while the event loop does not run (the
// window closes): Close lets it go with an empty result, its operation never
// runs, and the call posted to the object is dropped with it.
TEST(UiCallsTest, ClosingLetsAWaitingCallGoWithoutRunningIt) {
  EnsureApplication();
  auto ui = std::make_unique<QObject>();
  auto calls = std::make_unique<UiCalls>(ui.get());
  std::atomic<int> ran = 0;
  std::atomic<int> got = -1;
  Signal calling;
  // No event runs here until the end: the call waits, posted or about to be.
  std::thread task([&] {
    calling.Set();
    got = calls->Call([&] { return ++ran; });
  });
  ASSERT_TRUE(calling.Wait());
  {
    const Watchdog watchdog("a call waiting on a closed object");
    calls->Close();
    task.join();
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(calls->Call([] { return 5; }), 5) << "on the UI thread a call runs at once";
  // Later calls from a task return at once.
  std::thread([&] { EXPECT_EQ(calls->Call([&] { return ++ran; }), 0); }).join();
  // What was posted never runs, before or after its object is gone.
  QCoreApplication::processEvents();
  calls.reset();
  ui.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);
}

// The window closed while a convert waits on a service that holds its
// answers, or while a page analysis waits for the page: its destruction
// returns once the tasks have ended, without waiting for the answers.
TEST(WindowCloseTest, StopsAndJoinsTasksThatWaitOnTheNetwork) {
  EnsureApplication();
  const struct {
    const char* name;
    bool convert;  // else a page analysis of the held page
  } cases[] = {{"convert", true}, {"page analysis", false}};
  for (const auto& c : cases) {
    ForgetWindowState();
    Signal asked;
    Signal release;
    HttpTestServer service;
    const auto hold = [&](const httplib::Request&, httplib::Response& res) {
      asked.Set();
      EXPECT_TRUE(release.Wait()) << c.name << ": the test never let the service answer";
      res.set_content("", "text/plain");
    };
    service.Get("/f2e", hold);
    service.Get("/queryfid", hold);
    service.Get("/page", hold);
    service.Start();
    const ServiceHosts hosts{service.Host(), service.Host()};
    auto window = std::make_unique<MainWindow>([&hosts](Controls& controls) {
      return std::make_unique<TaskRunner>(controls, TaskStarter(), hosts);
    });
    const auto click = [&](const char16_t* name) {
      window->findChild<QPushButton*>(QString::fromUtf16(name))->click();
    };
    if (c.convert) {
      window->FilterText(SampleInput());
      ASSERT_TRUE(RunEventsUntil([&] { return window->controls().RowCount() == 40; })) << c.name;
      click(u"转换按钮");
    } else {
      window->controls().WriteInput(service.Url("/page"));
      click(u"筛选按钮");
    }
    // The UI thread serves the task's calls until it waits on the network.
    ASSERT_TRUE(RunEventsUntil([&] { return asked.Wait(std::chrono::milliseconds(0)); })) << c.name;
    {
      const Watchdog watchdog("the window's tasks after it closed");
      window.reset();
    }
    release.Set();
  }
}

}  // namespace
}  // namespace linkmill
