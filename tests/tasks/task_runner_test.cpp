// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_runner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/http_test_server.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

using testing::HttpTestServer;

const std::string kHash = "016E2D91F30162F17D6AE5B19F19F09C";
const std::string kEd2k = "9A8B7C6D5E4F30211203F4E5D6C7B8A9";
const Text kConverted = "\xD7\xAA\xBB\xBB\xCD\xEA\xB1\xCF!!......";  // 转换完毕!!......
const Text kFiltered = "\xC9\xB8\xD1\xA1\xCD\xEA\xB1\xCF!!......";   // 筛选完毕!!......

Text FoundLine(int count) {
  return "\xD5\xD2\xB5\xBD\xB5\xD8\xD6\xB7\xB9\xB2" + std::to_string(count) +
         "\xCC\xF5......";  // 找到地址共N条......
}

// Keeps the tasks a runner starts, to run them later in any order.
struct HeldTasks {
  std::vector<Task> tasks;
  TaskStarter Starter() {
    return [this](Task t) {
      tasks.push_back(std::move(t));
      return true;
    };
  }
  // Runs the held tasks, each on its own thread, the last started first.
  void RunBackwards() {
    std::vector<Task> now = std::move(tasks);
    tasks.clear();
    std::vector<std::thread> threads;
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      threads.emplace_back(std::move(*it));
      // Give each a head start, so that a later press really runs first.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& t : threads) t.join();
  }
};

TEST(InOrderTest, TasksRunInTicketOrderWhateverOrderTheyStart) {
  InOrder queue;
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<std::uint64_t> tickets;
  for (int i = 0; i < 5; ++i) tickets.push_back(queue.Take());
  queue.Done(tickets[2]);  // never started
  std::vector<std::thread> threads;
  for (int i : {4, 3, 1, 0}) {
    threads.emplace_back([&, i] {
      queue.Run(tickets[i], [&] {
        std::lock_guard lock(mutex);
        ran.push_back(i);
      });
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 3, 4}));
}

// Three quick presses of "转换": the tasks run one after the other in press
// order, so each row is asked for once, and every task writes its end line.
TEST(TaskRunnerTest, ConversionsRunOneAtATime) {
  HttpTestServer service;
  service.Get("/f2e", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    res.set_content(kEd2k, "text/plain");
  });
  service.Start();
  MemoryControls controls;
  std::vector<LinkRow> rows(20);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i][kTypeColumn] = "BDHD";
    rows[i][kLinkColumn] = "bdhd://" + std::to_string(i + 1) + "|" + kHash + "|a.rmvb";
  }
  controls.AppendRows(rows);
  HeldTasks held;
  TaskRunner runner(controls, held.Starter(), {service.Host(), service.Host()});
  for (int press = 0; press < 3; ++press) runner.Convert();

  held.RunBackwards();

  EXPECT_EQ(service.Targets().size(), rows.size());
  EXPECT_EQ(controls.LogMessages(), (std::vector<Text>{kConverted, kConverted, kConverted}));
  for (const LinkRow& row : controls.Rows()) EXPECT_EQ(row[kTypeColumn], "ED2K");
}

// Runs every task at once on a thread of its own.
struct ThreadedTasks {
  std::vector<std::thread> threads;
  TaskStarter Starter() {
    return [this](Task t) {
      threads.emplace_back(std::move(t));
      return true;
    };
  }
  void JoinAll() {
    for (std::thread& t : threads) t.join();
    threads.clear();
  }
};

// "筛选" pressed while a conversion waits on the service: the list is refilled,
// and the answer for the old link must not land in the new row that now has
// its number.
TEST(TaskRunnerTest, AConversionStopsOnceAFilterRefillsTheList) {
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  bool answer = false;
  HttpTestServer service;
  service.Get("/f2e", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    asked = true;
    changed.notify_all();
    changed.wait(lock, [&] { return answer; });
    res.set_content(kEd2k, "text/plain");
  });
  service.Start();
  const std::string old_link = "bdhd://1|" + kHash + "|old.rmvb";
  const std::string new_link = "qvod://2|EB2F5E6BE05074D8D2229C9B778D1CFA618E4421|new.rmvb";
  MemoryControls controls(old_link);
  {
    ThreadedTasks threads;
    TaskRunner runner(controls, threads.Starter(), {service.Host(), service.Host()});
    LatestOnly first;
    RunFilter(controls, first.Begin());
    runner.Convert();
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return asked; });
    }
    controls.WriteInput(new_link);
    runner.Filter();
    while (controls.LogMessages().back() != FoundLine(1) ||
           controls.GetCell(0, kLinkColumn) != new_link) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
      std::lock_guard lock(mutex);
      answer = true;
      changed.notify_all();
    }
    threads.JoinAll();  // before the runner the tasks use is gone
  }
  const std::vector<LinkRow> rows = controls.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kTypeColumn], "QVOD");
  EXPECT_EQ(rows[0][kLinkColumn], new_link);
  EXPECT_EQ(controls.LogMessages().back(), kConverted);
}

// A page whose two scripts both carry links starts two filter tasks; the text
// written last (the second script, as the input box shows) wins, whatever
// order the tasks run in.
TEST(TaskRunnerTest, TheLastPassingTextOfAPageWins) {
  const std::string one = "bdhd://1|" + kHash + "|one.rmvb\r\nbdhd://2|" + kHash + "|one_b.rmvb";
  const std::string two = "bdhd://3|" + kHash + "|two.rmvb";
  HttpTestServer site;
  site.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"(<script src="/one.js"></script><script src="/two.js"></script>)",
                    "text/html");
  });
  site.Get("/one.js", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(one, "text/javascript");
  });
  site.Get("/two.js", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(two, "text/javascript");
  });
  site.Start();
  MemoryControls controls(site.Url("/page"));
  HeldTasks held;
  TaskRunner runner(controls, held.Starter(), {});

  runner.AnalysePage();
  held.RunBackwards();  // the analysis, which starts the two filters
  ASSERT_EQ(held.tasks.size(), 2u);
  held.RunBackwards();

  const std::vector<LinkRow> rows = controls.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kLinkColumn], two);
  EXPECT_EQ(controls.ReadInput(), two + "\r\n");
  std::size_t filtered = 0;
  for (const Text& line : controls.LogMessages()) filtered += line == kFiltered;
  EXPECT_EQ(filtered, 1u);
}

}  // namespace
}  // namespace linkmill
