// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/filter_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "links/sample_input.h"
#include "support/waiting.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

using ::testing::ElementsAre;

const Text H32 = "016E2D91F30162F17D6AE5B19F19F09C";
const Text H40 = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
const Text kUnknownText = "\xCE\xB4\xD6\xAA";                              // 未知
const Text kFiltering = "\xD5\xFD\xD4\xF2\xC9\xB8\xD1\xA1\xD6\xD0......";  // 正则筛选中......
const Text kFiltered = "\xC9\xB8\xD1\xA1\xCD\xEA\xB1\xCF!!......";         // 筛选完毕!!......

Text FoundLine(int count) {
  return "\xD5\xD2\xB5\xBD\xB5\xD8\xD6\xB7\xB9\xB2" + std::to_string(count) +
         "\xCC\xF5......";  // 找到地址共N条......
}

// One filter task on its own, as one press of "筛选" runs it.
std::optional<int> FilterAlone(Controls& controls) {
  LatestOnly filters;
  return RunFilter(controls, filters.Begin());
}

TEST(RunFilterTest, SampleInputGivesFortyRows) {
  MemoryControls controls(SampleInput());
  EXPECT_EQ(FilterAlone(controls), 40);
  const std::vector<LinkRow> rows = controls.Rows();
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_THAT(rows[0], ElementsAre("1", "BDHD", "Velmora01.rmvb", "rmvb", "226.98MB", H32,
                                   "bdhd://238002442|" + H32 + "|Velmora01.rmvb"));
  EXPECT_THAT(rows[20], ElementsAre("21", "QVOD", "Velmora-01.rmvb", "rmvb", "154.44MB", H40,
                                    "qvod://161941792|" + H40 + "|Velmora-01.rmvb"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], std::to_string(i + 1));
    EXPECT_EQ(rows[i][1], i < 20 ? "BDHD" : "QVOD");
  }
  EXPECT_EQ(controls.ReadInput(), SampleInput());
  EXPECT_THAT(controls.LogMessages(), ElementsAre(kFiltering, kFiltered, FoundLine(40)));
}

TEST(RunFilterTest, ClearsRowsOfAnEarlierRun) {
  MemoryControls controls(SampleInput());
  FilterAlone(controls);
  controls.WriteInput("no links");
  EXPECT_EQ(FilterAlone(controls), 0);
  EXPECT_TRUE(controls.Rows().empty());
}

// Records what the input box is handed, in order.
class HandedControls : public MemoryControls {
 public:
  using MemoryControls::MemoryControls;
  void ReturnInput(Text taken) override { handed.push_back("return " + taken); }
  void WriteInput(Text text) override {
    handed.push_back("write " + text);
    MemoryControls::WriteInput(std::move(text));
  }
  std::vector<Text> handed;
};

// The box's own text goes back to it just before the clean links, so that it
// need not read it again to undo the write; a page's text is not the box's.
TEST(RunFilterTest, TheBoxGetsItsOwnTextBackBeforeTheWrite) {
  const Text input = "see bdhd://1|" + H32 + "|a.rmvb here";
  const Text clean = "bdhd://1|" + H32 + "|a.rmvb\r\n";
  HandedControls own(input);
  FilterAlone(own);
  EXPECT_THAT(own.handed, ElementsAre("return " + input, "write " + clean));

  HandedControls page("http://example.com/page");
  LatestOnly filters;
  RunFilter(page, filters.Begin(), input);
  EXPECT_THAT(page.handed, ElementsAre("write " + clean));
}

Text ManyLinks(int count) {
  Text input;
  for (int i = 0; i < count; ++i) {
    input += "bdhd://" + std::to_string(100000 + i) + "|" + H32 + "|file" + std::to_string(i) +
             ".rmvb\r\n";
  }
  return input;
}

// Counts the calls that add rows; can hold a task at its read of the input box.
class WatchedControls : public MemoryControls {
 public:
  using MemoryControls::MemoryControls;

  void AppendRows(std::vector<LinkRow> rows) override {
    ++append_calls;
    MemoryControls::AppendRows(std::move(rows));
  }
  int AppendRow() override {
    ++append_calls;
    return MemoryControls::AppendRow();
  }
  // The first read waits until Release.
  Text ReadInput() override {
    if (hold_first_read && !held_.exchange(true)) {
      std::unique_lock lock(mutex_);
      reached_ = true;
      changed_.notify_all();
      if (!changed_.wait_for(lock, testing::kWaitDeadline, [this] { return released_; })) {
        ADD_FAILURE() << "the held read was never released";
      }
    }
    return MemoryControls::ReadInput();
  }
  [[nodiscard]] bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing::kWaitDeadline, [this] { return reached_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::atomic<int> append_calls{0};
  bool hold_first_read = false;

 private:
  std::atomic<bool> held_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

TEST(RunFilterTest, RowsGoToTheListInFewBatchesNumberedInOrder) {
  WatchedControls controls(ManyLinks(20000));
  EXPECT_EQ(FilterAlone(controls), 20000);
  EXPECT_LE(controls.append_calls, 3);
  const std::vector<LinkRow> rows = controls.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i][0], std::to_string(i + 1));
    ASSERT_EQ(rows[i][2], "file" + std::to_string(i) + ".rmvb");
  }
}

// A press of "筛选" while a filter runs: the earlier task stops before its next
// operation, so the list and the count are those of the last press alone.
TEST(RunFilterTest, ALaterFilterSupersedesOneStillRunning) {
  WatchedControls controls(ManyLinks(3000));
  controls.hold_first_read = true;
  LatestOnly filters;
  std::optional<int> first_count = -1;
  std::thread first([&] { first_count = RunFilter(controls, filters.Begin()); });
  // The first has logged its start and cleared the list.
  EXPECT_TRUE(controls.WaitUntilHeld()) << "the first filter never read the input";
  const std::optional<int> second_count = RunFilter(controls, filters.Begin());
  controls.Release();
  first.join();

  EXPECT_EQ(first_count, std::nullopt);
  EXPECT_EQ(second_count, 3000);
  EXPECT_EQ(controls.Rows().size(), 3000u);
  EXPECT_THAT(controls.LogMessages(),
              ElementsAre(kFiltering, kFiltering, kFiltered, FoundLine(3000)));
}

// Quick presses on a big paste, all at once: one list's worth of rows, each
// row whole and numbered by its place, and the last line counts them.
TEST(RunFilterTest, QuickPressesLeaveOneListAndTheRightCount) {
  const Text input = ManyLinks(20000);
  for (int round = 0; round < 3; ++round) {
    MemoryControls controls(input);
    LatestOnly filters;
    std::vector<std::thread> presses;
    for (int i = 0; i < 3; ++i) {
      presses.emplace_back([&, turn = filters.Begin()] { RunFilter(controls, turn); });
    }
    for (std::thread& t : presses) t.join();
    const std::vector<LinkRow> rows = controls.Rows();
    ASSERT_EQ(rows.size(), 20000u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i][0], std::to_string(i + 1));
      ASSERT_EQ(rows[i][2], "file" + std::to_string(i) + ".rmvb");
    }
    EXPECT_EQ(controls.LogMessages().back(), FoundLine(20000));
  }
}

}  // namespace
}  // namespace linkmill
