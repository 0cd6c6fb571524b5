// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_controls.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "text/text.h"
#include "window_test_support.h"

namespace linkmill {
namespace {

// Tasks on threads of their own, reaching the window only through its controls.
class QtControlsTest : public ::testing::Test {
 protected:
  // The window builds its tasks through this factory, so every task it asks for lands in a
  // RecordedTasks given asked_ and converting_; those two members are declared before window_, so
  // they are destroyed after it.
  void SetUp() override {
    EnsureApplication();
    window_ = std::make_unique<MainWindow>(
        [this](Controls&) { return std::make_unique<RecordedTasks>(asked_, converting_); });
  }

  // Threads started by RunTasks, or pushed onto threads_ directly by a test, are joined only here;
  // a std::thread destroyed while still joinable would end the program.
  void TearDown() override {
    for (std::thread& thread : threads_) thread.join();
  }

  // Runs body on a new thread while the UI thread serves its calls.
  void RunTasks(int count, const std::function<void(int)>& body) {
    // Each thread bumps finished after its body returns; the UI thread keeps running events until
    // the count is reached, since the tasks' calls into the controls are served on it.
    std::atomic<int> finished = 0;
    for (int i = 0; i < count; ++i) {
      // body and i are captured by value and finished by reference; the thread is not joined here
      // but in TearDown.
      threads_.emplace_back([&finished, body, i] {
        body(i);
        ++finished;
      });
    }
    // The test fails if RunEventsUntil returns false before every body has finished.
    ASSERT_TRUE(RunEventsUntil([&] { return finished == count; }));
  }

  QAbstractItemModel* ListModel() {
    // The model behind the list view, found by object name; it can lag behind
    // controls().RowCount(), so tests wait on it with RunEventsUntil.
    return window_->findChild<QTableView*>(QStringLiteral("超级列表框1"))->model();
  }

  Controls& controls() { return window_->controls(); }

  std::vector<std::string> asked_;
  bool converting_ = false;
  std::unique_ptr<MainWindow> window_;
  std::vector<std::thread> threads_;
};

// Four tasks append 300 rows each at once, each writing its number in column 1 and the index
// AppendRow gave it in column 2. Every row must hold its own index, so no two appends shared a
// row, and each task must own exactly 300 rows.
TEST_F(QtControlsTest, ConcurrentAppendsGetTheirOwnRows) {
  constexpr int kTasks = 4;
  constexpr int kRowsEach = 300;
  RunTasks(kTasks, [this](int task) {
    for (int i = 0; i < kRowsEach; ++i) {
      const int row = controls().AppendRow();
      controls().SetCell(row, 1, IntToText(task));
      controls().SetCell(row, 2, IntToText(row));
    }
  });
  ASSERT_EQ(controls().RowCount(), kTasks * kRowsEach);
  std::vector<int> per_task(kTasks);
  for (int row = 0; row < kTasks * kRowsEach; ++row) {
    EXPECT_EQ(controls().GetCell(row, 2), IntToText(row)) << row;
    // at() throws if column 1 holds anything but 0 to 3.
    ++per_task.at(TextToInt(controls().GetCell(row, 1)));
  }
  for (int count : per_task) EXPECT_EQ(count, kRowsEach);
}

// The serial given in column 0 ("ignored") is replaced by the row's number counted from one: rows
// 0, 1 and 2 read "1", "2" and "3".
TEST_F(QtControlsTest, NumberedRowsCountFromOne) {
  RunTasks(1, [this](int) {
    for (int i = 0; i < 3; ++i) {
      controls().AppendRows({{"ignored", "BDHD", "n", "rmvb", "1B", "H", "bdhd://x"}});
    }
  });
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(controls().GetCell(row, 0), IntToText(row + 1));
    EXPECT_EQ(controls().GetCell(row, 6), "bdhd://x");
  }
}

// A batch goes in with one call: its rows stay together, numbered after the
// rows already there, whatever other tasks append at the same time.
TEST_F(QtControlsTest, AppendedRowsAreNumberedAfterTheRowsAlreadyThere) {
  // Row 0 comes from AppendRow and keeps an empty serial; row 1 comes from a batch and is numbered
  // "2". Then 4 tasks times 5 batches times 40 rows add 800 rows, 802 in all.
  controls().AppendRow();
  controls().AppendRows({{"", "BDHD", "first", "", "", "", ""}});
  constexpr int kTasks = 4;
  constexpr int kBatches = 5;
  constexpr int kRowsEach = 40;
  RunTasks(kTasks, [this](int task) {
    for (int batch = 0; batch < kBatches; ++batch) {
      std::vector<LinkRow> rows;
      for (int i = 0; i < kRowsEach; ++i) {
        rows.push_back({"old serial", "QVOD", IntToText(task), IntToText(batch), IntToText(i)});
      }
      controls().AppendRows(std::move(rows));
    }
  });
  const int count = 2 + kTasks * kBatches * kRowsEach;
  ASSERT_EQ(controls().RowCount(), count);
  EXPECT_EQ(controls().GetCell(0, 0), "");  // an empty row keeps its empty serial
  EXPECT_EQ(controls().GetCell(1, 0), "2");
  EXPECT_EQ(controls().GetCell(1, 2), "first");
  // Batches are contiguous and 40 rows long, so one starts at rows 2, 42, 82 and so on. Its first
  // row gives the task and batch that all 40 must share, and row 42 must be numbered "43".
  for (int row = 2; row < count; row += kRowsEach) {
    const Text task = controls().GetCell(row, 2);
    const Text batch = controls().GetCell(row, 3);
    for (int i = 0; i < kRowsEach; ++i) {
      EXPECT_EQ(controls().GetCell(row + i, 0), IntToText(row + i + 1)) << row + i;
      EXPECT_EQ(controls().GetCell(row + i, 1), "QVOD") << row + i;
      EXPECT_EQ(controls().GetCell(row + i, 2), task) << row + i;
      EXPECT_EQ(controls().GetCell(row + i, 3), batch) << row + i;
      EXPECT_EQ(controls().GetCell(row + i, 4), IntToText(i)) << row + i;
    }
  }
  // The view's model takes the rows later, through events; its last row, 801, must show "802".
  ASSERT_TRUE(RunEventsUntil([&] { return ListModel()->rowCount() == count; }));
  EXPECT_EQ(ListModel()->index(count - 1, 0).data().toString(), QString::number(count));
}

// Only row 0 exists and columns run 0 to 6, so each of these cells is outside. SetCell on them
// changes nothing, GetCell reads "", and the row count stays 1.
TEST_F(QtControlsTest, CellsOutsideTheListAreLeftAlone) {
  controls().AppendRow();
  const struct {
    int row;
    int column;
  } outside[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 7}, {1000000, 3}};
  for (const auto& cell : outside) {
    controls().SetCell(cell.row, cell.column, "x");
    EXPECT_EQ(controls().GetCell(cell.row, cell.column), "") << cell.row << "," << cell.column;
  }
  for (int column = 0; column < 7; ++column) EXPECT_EQ(controls().GetCell(0, column), "");
  EXPECT_EQ(controls().RowCount(), 1);
}

// Rows appended by a task reach the model only once events run, while SetCell and ClearRows from
// the UI thread show in it at once, with no wait between.
TEST_F(QtControlsTest, ViewShowsAppendedRowsAndLaterChanges) {
  RunTasks(1, [this](int) {
    for (int i = 0; i < 50; ++i) controls().AppendRows({{"", "BDHD", "", "", "", "", ""}});
  });
  ASSERT_TRUE(RunEventsUntil([&] { return ListModel()->rowCount() == 50; }));
  controls().SetCell(49, 1, "ED2K");
  EXPECT_EQ(ListModel()->index(49, 1).data().toString(), QStringLiteral("ED2K"));
  EXPECT_EQ(ListModel()->index(49, 0).data().toString(), QStringLiteral("50"));
  controls().ClearRows();
  EXPECT_EQ(ListModel()->rowCount(), 0);
  controls().AppendRow();
  ASSERT_TRUE(RunEventsUntil([&] { return ListModel()->rowCount() == 1; }));
}

// Clicking the copy button opens a message box, and the check runs while it is open; the check may
// run more than once, so threads_.empty() starts a single task. Its log line and row must get
// through while the box is open.
TEST_F(QtControlsTest, TasksKeepWorkingWhileAMessageBoxIsOpen) {
  std::atomic<bool> done = false;
  const ShownBox box = RunWithMessageBox(
      [this] { window_->findChild<QPushButton*>(QStringLiteral("复制按钮"))->click(); },
      [&] {
        if (threads_.empty()) {
          threads_.emplace_back([this, &done] {
            controls().AppendLog("while the box is open");
            controls().AppendRows({LinkRow{}});
            done = true;
          });
        }
        return done.load();
      });
  EXPECT_TRUE(box.shown);
  EXPECT_TRUE(done);
  EXPECT_EQ(controls().RowCount(), 1);
}

TEST_F(QtControlsTest, InputWrittenByATaskReadsBackUnchanged) {
  // A link mixed with bytes above 0x7F, CR LF and a lone 0xFF byte; it must come back byte for
  // byte.
  const Text text = "bdhd://1|H|\xCE\xB4\xD6\xAA.rmvb\r\n\xFF\n";
  Text read;
  RunTasks(1, [&](int) {
    controls().WriteInput(text);
    read = controls().ReadInput();
  });
  EXPECT_EQ(read, text);
}

// A text bigger than the pieces the box takes it in goes in whole: taken, it
// reads back byte for byte, and then, read from what the box shows, the same
// again (no line split in two, no character cut, a long line kept whole).
TEST_F(QtControlsTest, ABigInputReadsBackFromWhatTheBoxShows) {
  // Lines are added until the text reaches 1 << 17 = 131072 bytes, more than the pieces the box
  // takes text in.
  Text text;
  for (int i = 0; text.size() < (std::size_t{1} << 17); ++i) {
    // 未知 and 태, the latter in its four-byte form.
    text += "bdhd://" + std::to_string(i) + "|H|\xCE\xB4\xD6\xAA\x83\x35\x8F\x31.rmvb\r\n";
  }
  // 20000 repeats of a three-byte unit make a line of 60000 bytes with no break, ended by a last
  // line with no line ending.
  for (int i = 0; i < 20000; ++i) text += "\xCE\xB4x";
  text += "\r\nthe last line";
  Text taken;
  Text shown;
  RunTasks(1, [&](int) {
    controls().WriteInput(text);
    // TakeInput must return the whole text, and ReadInput afterwards must read the same bytes from
    // what the box shows.
    taken = controls().TakeInput();
    shown = controls().ReadInput();
  });
  EXPECT_EQ(taken, text);
  EXPECT_EQ(shown, text);
}

}  // namespace
}  // namespace linkmill
