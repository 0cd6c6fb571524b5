// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/http_test_server.h"
#include "support/waiting.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

using testing::HttpTestServer;
using testing::PollUntil;
using testing::Signal;

const std::string kHash = "016E2D91F30162F17D6AE5B19F19F09C";
const std::string kEd2k = "9A8B7C6D5E4F30211203F4E5D6C7B8A9";
const Text kConverted = "\xD7\xAA\xBB\xBB\xCD\xEA\xB1\xCF!!......";  // 转换完毕!!......
const Text kFiltered = "\xC9\xB8\xD1\xA1\xCD\xEA\xB1\xCF!!......";   // 筛选完毕!!......

Text FoundLine(int count) {
  return "\xD5\xD2\xB5\xBD\xB5\xD8\xD6\xB7\xB9\xB2" + std::to_string(count) +
         "\xCC\xF5......";  // 找到地址共N条......
}

Text ArrivedLine(int arrived, int added) {
  return "\xCA\xD5\xB5\xBD\xB5\xD8\xD6\xB7" + std::to_string(arrived) +
         "\xCC\xF5\xA3\xAC\xD0\xC2\xBC\xD3\xC8\xEB\xC1\xD0\xB1\xED" +
         std::to_string(added) + "\xCC\xF5......";  // 收到地址N条，新加入列表M条......
}

// Keeps the tasks a runner starts, to run them later in any order.
struct HeldTasks {
  std::vector<Task> tasks;
  // Set, when given, once every task of a RunBackwards runs on its thread.
  Signal* all_begun = nullptr;
  TaskStarter Starter() {
    return [this](Task t) {
      tasks.push_back(std::move(t));
      return true;
    };
  }
  // Runs the held tasks, each on its own thread, the last started first: a
  // task's thread is running it before the next thread is made.
  void RunBackwards() {
    std::vector<Task> now = std::move(tasks);
    tasks.clear();
    std::vector<std::thread> threads;
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      Signal begun;
      threads.emplace_back([&begun, task = std::move(*it)] {
        begun.Set();
        task();
      });
      EXPECT_TRUE(begun.Wait()) << "a held task's thread never began";
    }
    if (all_begun) all_begun->Set();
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
// The first answer waits until every task is running: tasks that were not
// kept apart would ask for the same rows meanwhile.
TEST(TaskRunnerTest, ConversionsRunOneAtATime) {
  Signal all_begun;
  HttpTestServer service;
  service.Get("/f2e", [&all_begun](const httplib::Request&, httplib::Response& res) {
    EXPECT_TRUE(all_begun.Wait()) << "the conversions never all began";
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
  held.all_begun = &all_begun;
  TaskRunner runner(controls, held.Starter(), {service.Host(), service.Host()});
  for (int press = 0; press < 3; ++press) runner.Convert();

  held.RunBackwards();

  // Each row is looked up once, by GET after the one bulk request this
  // GET-only service refuses.
  std::size_t gets = 0;
  for (const auto& request : service.Requests()) gets += request.method == "GET";
  EXPECT_EQ(gets, rows.size());
  EXPECT_EQ(service.Requests().size(), rows.size() + 1);
  // The first converts every row; the two after it find nothing left to ask.
  const std::vector<Text> log = controls.LogMessages();
  ASSERT_EQ(log.size(), 6u);
  for (std::size_t i : {0u, 2u, 4u}) EXPECT_EQ(log[i], kConverted) << i;
  EXPECT_TRUE(
      log[1].starts_with("\xD7\xAA\xBB\xBB\xB3\xC9\xB9\xA6"
                         "20"));  // 转换成功20
  EXPECT_EQ(log[3], log[5]);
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
  Signal asked;
  Signal answer;
  HttpTestServer service;
  service.Get("/f2e", [&](const httplib::Request&, httplib::Response& res) {
    asked.Set();
    EXPECT_TRUE(answer.Wait()) << "the test never let the service answer";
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
    EXPECT_TRUE(asked.Wait()) << "the conversion never asked the service";
    controls.WriteInput(new_link);
    runner.Filter();
    EXPECT_TRUE(PollUntil([&] {
      return controls.LogMessages().back() == FoundLine(1) &&
             controls.GetCell(0, kLinkColumn) == new_link;
    })) << "the filter never refilled the list";
    answer.Set();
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

// Links handed over while 筛选 still fills the list (its first batch is in)
// wait for it: they go below all of its rows, a link it listed is not added
// again, and their line follows its count.
TEST(TaskRunnerTest, AHandOverWaitsForTheFilterFillingTheList) {
  // Three batches of the filter's, so that rows added among them would show.
  constexpr int kRows = 3 * 8192;
  Text input;
  for (int i = 0; i < kRows; ++i) {
    input +=
        "bdhd://" + std::to_string(i + 1) + "|" + kHash + "|f" + std::to_string(i) + ".rmvb\r\n";
  }
  const std::string listed = "bdhd://1|" + kHash + "|f0.rmvb";
  const std::string fresh = "bdhd://2|" + kHash + "|handed.rmvb";
  struct FirstBatchControls : MemoryControls {
    using MemoryControls::MemoryControls;
    std::function<void()> after_first_batch;
    void AppendRows(std::vector<LinkRow> rows) override {
      MemoryControls::AppendRows(std::move(rows));
      if (auto then = std::exchange(after_first_batch, {})) then();
    }
  } controls(input);
  const Text arrived = ArrivedLine(2, 1);
  {
    TaskRunner runner(controls, TaskStarter(), {});
    controls.after_first_batch = [&] { runner.AddLinks(listed + "\r\n" + fresh); };
    runner.Filter();
    EXPECT_TRUE(PollUntil([&] {
      const std::vector<Text> log = controls.LogMessages();
      return !log.empty() && log.back() == arrived;
    })) << "the handed links never arrived";
  }
  const std::vector<LinkRow> rows = controls.Rows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows + 1));
  for (int i = 0; i < kRows; ++i) {
    ASSERT_NE(rows[i][kLinkColumn], fresh) << "the handed link landed at row " << i;
  }
  EXPECT_EQ(rows.back()[kLinkColumn], fresh);
  const std::vector<Text> log = controls.LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], FoundLine(kRows));
}

// A page address handed over to a list with rows is fetched as 筛选 fetches
// one, and its links join the list below the rows, a link already listed
// once; the input box keeps its text.
TEST(TaskRunnerTest, AHandedPageAddressAddsThePagesLinks) {
  const std::string listed = "bdhd://1|" + kHash + "|listed.rmvb";
  const std::string fresh = "bdhd://2|" + kHash + "|page.rmvb";
  HttpTestServer site;
  site.Get("/page", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(listed + "\r\n" + fresh, "text/plain");
  });
  site.Start();
  MemoryControls controls("the user's text");
  LatestOnly first;
  RunFilter(controls, first.Begin(), listed);
  controls.WriteInput("the user's text");
  const Text arrived = ArrivedLine(2, 1);
  {
    TaskRunner runner(controls, TaskStarter(), {});
    runner.AddPageLinks(site.Url("/page"));
    EXPECT_TRUE(PollUntil([&] {
      const std::vector<Text> log = controls.LogMessages();
      return !log.empty() && log.back() == arrived;
    })) << "the page's links never arrived";
  }
  const std::vector<LinkRow> rows = controls.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][kLinkColumn], listed);
  EXPECT_EQ(rows[1][kLinkColumn], fresh);
  EXPECT_EQ(controls.ReadInput(), "the user's text");
  const std::vector<Text> log = controls.LogMessages();
  EXPECT_EQ(log[log.size() - 2], "\xB7\xD6\xCE\xF6\xCD\xEA\xB1\xCF!!......");  // 分析完毕!!......
}

}  // namespace
}  // namespace linkmill
