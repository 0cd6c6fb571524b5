// SPDX-License-Identifier: GPL-3.0-or-later
// Many tasks at once on in-memory controls: filters over large texts that
// share one link list and one log, each pressed while others still run, and
// converts against a slow local service.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <latch>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/http_test_server.h"
#include "tasks/convert_task.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

using testing::HttpTestServer;
using testing::PercentDecodeTarget;

constexpr int kFilterTasks = 16;
constexpr int kConvertTasks = 16;
// Each filter task's page holds a number of links of its own, half bdhd and
// half qvod, so that a count in the log tells which task's list it counted.
constexpr int LinksOf(int task) { return 100 + 4 * task; }
constexpr int kRowsPerConvert = 20;
constexpr int kRounds = 3;

const Text kFiltering = "\xD5\xFD\xD4\xF2\xC9\xB8\xD1\xA1\xD6\xD0......";  // 正则筛选中......
const Text kFiltered = "\xC9\xB8\xD1\xA1\xCD\xEA\xB1\xCF!!......";         // 筛选完毕!!......
const Text kFoundPrefix = "\xD5\xD2\xB5\xBD\xB5\xD8\xD6\xB7\xB9\xB2";      // 找到地址共
const Text kFoundSuffix = "\xCC\xF5......";                                // 条......
const Text kConverted = "\xD7\xAA\xBB\xBB\xCD\xEA\xB1\xCF!!......";        // 转换完毕!!......

// One link of one task. The task and the link's number are in its name and in
// its hash, so a cell that lands in a row of another link shows at once.
struct Link {
  bool bdhd;
  Text name, hash, text;
};

Link MakeLink(int task, int i) {
  const bool bdhd = i % 2 == 0;
  char tag[32];
  std::snprintf(tag, sizeof tag, "%04X%06X", task, i);
  Link link;
  link.bdhd = bdhd;
  link.hash = tag + std::string(bdhd ? 22 : 30, 'C');
  std::snprintf(tag, sizeof tag, "t%02d-%04d", task, i);
  link.name = Text(tag) + (bdhd ? ".rmvb" : ".avi");
  link.text = Text(bdhd ? "bdhd://" : "qvod://") + std::to_string(100000000 + i) + "|" + link.hash +
              "|" + link.name;
  return link;
}

Text Reversed(Text t) { return Text(t.rbegin(), t.rend()); }

// The ed2k link the fake services give for a bdhd link of that size, hash and name.
Text Ed2kOf(const Text& name, const Text& size, const Text& bdhd_hash) {
  return "ed2k://|file|" + name + "|" + size + "|" + Reversed(bdhd_hash) + "|/";
}

// A forum page of 50 to 90 KB: the task's links among lines of chatter in GBK.
Text PageOf(int task) {
  Text page;
  for (int i = 0; i < LinksOf(task); ++i) {
    // 【第N集】下载地址： ... “好” and a line of filler that holds bars and slashes.
    page += "\xA1\xBE\xB5\xDA" + std::to_string(i) + "\xBC\xAF\xA1\xBF\xCF\xC2\xD4\xD8\xB5\xD8" +
            "\xD6\xB7\xA3\xBA" + MakeLink(task, i).text + "\xA1\xB0\xBA\xC3\xA1\xB1\r\n";
    for (int k = 0; k < 8; ++k) page += "re: |quote| //see http://x.test/a?b=c lorem ipsum\r\n";
  }
  return page;
}

// The two lookup services on one local host, each answer after 20 ms. The
// hash lookup answers the hash reversed; the link query answers a bdhd link
// whose hash is the first 32 digits of the qvod hash.
class SlowServices {
 public:
  SlowServices() {
    server_.Get("/f2e", [](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::string hash = PercentDecodeTarget(req.target).substr(8);  // after "/f2e?ID="
      res.set_content(Reversed(hash), "text/plain");
    });
    server_.Get("/queryfid", [](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // After "/queryfid?type=str&url=": qvod://size|hash40|name
      const std::string link = PercentDecodeTarget(req.target).substr(23);
      const std::size_t bar = link.find('|');
      res.set_content("bdhd://" + link.substr(7, bar - 7) + "|" + link.substr(bar + 1, 32) + "|" +
                          link.substr(bar + 42),
                      "text/plain");
    });
    server_.Start();
  }
  ServiceHosts Hosts() const { return {server_.Host(), server_.Host()}; }

 private:
  HttpTestServer server_;
};

// A task's view of the controls: its own input box, the shared log, and the
// shared or its own link list.
class TaskView : public Controls {
 public:
  TaskView(MemoryControls& own, MemoryControls& shared, bool share_rows)
      : own_(own), shared_(shared), rows_(share_rows ? shared : own) {}

  Text ReadInput() override { return own_.ReadInput(); }
  void WriteInput(Text text) override { own_.WriteInput(std::move(text)); }
  void ResetLog() override { shared_.ResetLog(); }
  void AppendLog(const Text& message) override { shared_.AppendLog(message); }
  int RowCount() override { return rows_.RowCount(); }
  int AppendRow() override { return rows_.AppendRow(); }
  void AppendRows(std::vector<LinkRow> rows) override { rows_.AppendRows(std::move(rows)); }
  void SetCell(int row, int column, const Text& text) override { rows_.SetCell(row, column, text); }
  Text GetCell(int row, int column) override { return rows_.GetCell(row, column); }
  void ClearRows() override { rows_.ClearRows(); }
  void ShowProgress(const std::optional<ConvertProgress>& p) override { rows_.ShowProgress(p); }
  int AppendNewRows(std::vector<LinkRow> rows) override {
    return rows_.AppendNewRows(std::move(rows));
  }
  void SetRowFailure(int row, const FailedRow& failure) override {
    rows_.SetRowFailure(row, failure);
  }
  FailedRow GetRowFailure(int row) override { return rows_.GetRowFailure(row); }

 private:
  MemoryControls& own_;
  MemoryControls& shared_;
  MemoryControls& rows_;
};

// The rows a convert task starts from: its own links, bdhd and qvod in turn.
void FillConvertList(MemoryControls& list, int task) {
  std::vector<LinkRow> rows;
  for (int i = 0; i < kRowsPerConvert; ++i) {
    const Link link = MakeLink(100 + task, i);
    rows.push_back({"", link.bdhd ? "BDHD" : "QVOD", link.name, "", "", link.hash, link.text});
  }
  list.AppendRows(std::move(rows));
}

int Count(const std::vector<Text>& log, const Text& message) {
  return static_cast<int>(std::count(log.begin(), log.end(), message));
}

Text FoundLine(int count) { return kFoundPrefix + std::to_string(count) + kFoundSuffix; }

// The filter tasks share one list, one log and one series of turns, as the
// window's filters do, and each takes its turn while others still run, as a
// press does: the list ends as if only the last had run.
TEST(ConcurrencyTest, ThirtyTwoTasksOnSharedControls) {
  SlowServices services;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    MemoryControls shared;
    std::deque<MemoryControls> own;  // the controls cannot move: they hold a mutex
    for (int t = 0; t < kFilterTasks; ++t) own.emplace_back(PageOf(t));
    for (int t = 0; t < kConvertTasks; ++t) FillConvertList(own.emplace_back(), t);

    LatestOnly filters;
    std::vector<std::optional<LatestOnly::Turn>> turns(kFilterTasks);
    std::vector<std::optional<int>> counts(kFilterTasks);
    std::latch go(kFilterTasks + kConvertTasks);
    std::vector<std::thread> threads;
    for (int t = 0; t < kFilterTasks + kConvertTasks; ++t) {
      threads.emplace_back([&, t] {
        const bool filter = t < kFilterTasks;
        TaskView view(own[t], shared, filter);
        go.arrive_and_wait();
        if (filter) {
          counts[t] = RunFilter(view, turns[t].emplace(filters.Begin()));
        } else {
          // Two requests in flight each: the test server's threads serve
          // every task's connections at once.
          ConvertOptions options;
          options.parallel = 2;
          RunConvert(view, services.Hosts(), options);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();

    // The task whose turn was taken last ran to its end; it is the only one
    // whose turn is still current.
    std::vector<int> current;
    for (int t = 0; t < kFilterTasks; ++t) {
      if (turns[t]->Current()) current.push_back(t);
    }
    ASSERT_EQ(current.size(), 1u);
    const int last = current[0];
    ASSERT_EQ(counts[last], LinksOf(last));
    // A task that ran to its end before the next turn was taken counted its
    // own rows alone; the others gave no count.
    for (int t = 0; t < kFilterTasks; ++t) {
      if (counts[t]) {
        EXPECT_EQ(*counts[t], LinksOf(t)) << "filter task " << t;
      }
    }

    // The list holds the last task's rows and no other, each appended whole
    // and numbered by its place: the bdhd links, then the qvod ones.
    std::vector<int> want;
    for (int i = 0; i < LinksOf(last); i += 2) want.push_back(i);
    for (int i = 1; i < LinksOf(last); i += 2) want.push_back(i);
    const std::vector<LinkRow> rows = shared.Rows();
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const LinkRow& row = rows[r];
      const Link link = MakeLink(last, want[r]);
      ASSERT_EQ(row[0], std::to_string(r + 1)) << "row " << r;
      EXPECT_EQ(row[1], link.bdhd ? "BDHD" : "QVOD") << "row " << r;
      EXPECT_EQ(row[2], link.name) << "row " << r;
      EXPECT_EQ(row[5], link.hash) << "row " << r;
      EXPECT_EQ(row[6], link.text) << "row " << r;
    }
    Text input;
    for (int i : want) input += MakeLink(last, i).text + "\r\n";
    EXPECT_EQ(own[last].ReadInput(), input);

    // Every convert task converted its own rows and nothing else.
    for (int t = 0; t < kConvertTasks; ++t) {
      const std::vector<LinkRow> list = own[kFilterTasks + t].Rows();
      ASSERT_EQ(list.size(), std::size_t{kRowsPerConvert});
      for (int i = 0; i < kRowsPerConvert; ++i) {
        const Link link = MakeLink(100 + t, i);
        const Text size = std::to_string(100000000 + i);
        EXPECT_EQ(list[i][1], "ED2K") << "convert task " << t << " row " << i;
        EXPECT_EQ(list[i][6], Ed2kOf(link.name, size, link.hash.substr(0, 32)))
            << "convert task " << t << " row " << i;
      }
    }

    // A superseded filter stops between two lines, so its lines are a first
    // part of the three; a count it wrote is the whole of its own list, never
    // rows of two tasks; and the last count is the last task's.
    const std::vector<Text> log = shared.LogMessages();
    std::set<Text> task_counts;
    for (int t = 0; t < kFilterTasks; ++t) task_counts.insert(FoundLine(LinksOf(t)));
    std::vector<Text> found;
    for (const Text& m : log) {
      if (m.starts_with(kFoundPrefix)) found.push_back(m);
    }
    ASSERT_FALSE(found.empty());
    for (const Text& line : found) EXPECT_TRUE(task_counts.contains(line)) << line;
    EXPECT_EQ(found.back(), FoundLine(LinksOf(last)));
    const int filtering = Count(log, kFiltering);
    const int filtered = Count(log, kFiltered);
    EXPECT_LE(filtering, kFilterTasks);
    EXPECT_GE(filtering, filtered);
    EXPECT_GE(filtered, static_cast<int>(found.size()));
    EXPECT_EQ(Count(log, kConverted), kConvertTasks);
    // A convert that went through its rows ends with one more line: its
    // count, or that it had nothing to convert.
    const int end_lines = static_cast<int>(std::count_if(log.begin(), log.end(), [](const Text& m) {
      return m.starts_with("\xD7\xAA\xBB\xBB\xB3\xC9\xB9\xA6") ||  // 转换成功
             m.starts_with("\xC3\xBB\xD3\xD0\xD0\xE8") ||              // 没有需
             m.starts_with("\xC1\xD0\xB1\xED\xD6\xD0\xC3\xBB");      // 列表中没
    }));
    EXPECT_LE(end_lines, kConvertTasks);
    EXPECT_EQ(log.size(), static_cast<std::size_t>(filtering + filtered + kConvertTasks +
                                                   end_lines) +
                              found.size());
  }
}

}  // namespace
}  // namespace linkmill
