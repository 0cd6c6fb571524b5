// SPDX-License-Identifier: GPL-3.0-or-later
// A window that grows: the boxes and the list take the room, the buttons keep
// their row, the header's menu shows and hides columns, and size and columns
// are remembered for the next window.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>

#include "app/column_menu.h"
#include "app/main_window.h"
#include "window_test_support.h"

namespace linkmill {
namespace {

class WindowSizeTest : public WindowTest {
 protected:
  QTableView* List() { return Child<QTableView>(u"超级列表框1"); }
  QHeaderView* Header() { return List()->horizontalHeader(); }
  ColumnMenu* Columns() { return Header()->findChild<ColumnMenu*>(); }

  // A new window in place of the old one, as the next start makes it.
  void Reopen() {
    window_.reset();
    window_ = std::make_unique<MainWindow>(
        [&](Controls&) { return std::make_unique<RecordedTasks>(asked_, converting_); });
  }
};

TEST_F(WindowSizeTest, BoxesAndListGrowAndButtonsKeepTheirRow) {
  const QSize smallest(459, 353);
  const struct {
    const char* name;
    QSize asked;
    QSize want;
  } cases[] = {
      {"smallest", smallest, smallest},   {"below the smallest", {300, 200}, smallest},
      {"wider", {900, 353}, {900, 353}},  {"taller", {459, 753}, {459, 753}},
      {"both", {1000, 700}, {1000, 700}},
  };
  const char16_t* buttons[] = {u"筛选按钮", u"转换按钮", u"复制按钮", u"清空按钮", u"按钮5"};
  window_->show();
  for (const auto& c : cases) {
    window_->resize(c.asked);
    // The window learns of its new size from the platform.
    ASSERT_TRUE(RunEventsUntil([&] { return window_->size() == c.want; })) << c.name;
    const int wider = c.want.width() - smallest.width();
    const int taller = c.want.height() - smallest.height();
    const QRect input = Child<QWidget>(u"编辑框1")->geometry();
    const QRect list = List()->geometry();
    const QRect log = Child<QWidget>(u"编辑框3")->geometry();

    // Every pixel of extra width and height goes to the boxes and the list,
    // the list taking the biggest share of the height.
    for (const QRect& box : {input, list, log})
      EXPECT_EQ(box.width(), 440 + wider + (box == input));
    EXPECT_EQ(input.height() + list.height() + log.height(), 80 + 136 + 63 + taller) << c.name;
    EXPECT_GE(list.height() - 136, input.height() - 80) << c.name;
    EXPECT_GE(list.height() - 136, log.height() - 63) << c.name;
    // The margins of the layout stay: 10 px below the log, 3 px right of the input box.
    EXPECT_EQ(window_->height() - log.bottom() - 1, 10) << c.name;
    EXPECT_EQ(window_->width() - input.right() - 1, 3) << c.name;

    // The buttons keep their size and places in one row between input and list.
    int left = -1;
    for (const char16_t* name : buttons) {
      const QRect button = Button(name)->geometry();
      EXPECT_EQ(button.size(), QSize(80, 32)) << c.name;
      EXPECT_EQ(button.top(), input.bottom() + 7) << c.name;
      EXPECT_LT(button.bottom(), list.top()) << c.name;
      EXPECT_GT(button.left(), left) << c.name;
      left = button.right();
    }
    EXPECT_LT(list.bottom(), log.top()) << c.name;
    EXPECT_GE(Child<QWidget>(u"编辑框2")->x(), window_->width()) << c.name;
  }
}

TEST_F(WindowSizeTest, HeaderMenuShowsAndHidesEachColumn) {
  ColumnMenu* menu = Columns();
  ASSERT_NE(menu, nullptr);
  QHeaderView* header = Header();
  EXPECT_EQ(header->contextMenuPolicy(), Qt::CustomContextMenu);
  for (int column = 0; column < 7; ++column) {
    ASSERT_NE(menu->column(column), nullptr) << column;
    EXPECT_EQ(menu->column(column)->text(),
              List()->model()->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(menu->column(column)->isChecked(), column < 5) << column;
  }

  // Shown, the hash and link columns take room enough for their text.
  menu->column(5)->trigger();
  menu->column(6)->trigger();
  EXPECT_FALSE(header->isSectionHidden(5));
  EXPECT_FALSE(header->isSectionHidden(6));
  EXPECT_GE(header->sectionSize(5), 200);
  EXPECT_GE(header->sectionSize(6), 200);

  // Every column but the last one showing can be hidden.
  for (int column = 0; column < 6; ++column) {
    menu->column(column)->trigger();
    EXPECT_TRUE(header->isSectionHidden(column)) << column;
  }
  EXPECT_TRUE(menu->column(6)->isChecked());
  EXPECT_FALSE(menu->column(6)->isEnabled());
  menu->column(6)->trigger();
  EXPECT_FALSE(header->isSectionHidden(6));
  menu->column(0)->trigger();
  EXPECT_FALSE(header->isSectionHidden(0));
  EXPECT_TRUE(menu->column(6)->isEnabled());
}

TEST_F(WindowSizeTest, SizeAndColumnsAreRememberedOnClose) {
  // Never closed: the next window starts as the first did.
  window_->resize(800, 600);
  Reopen();
  EXPECT_EQ(window_->size(), QSize(459, 353));

  window_->resize(800, 600);
  Columns()->column(3)->trigger();  // 后缀 hidden
  Columns()->column(6)->trigger();  // 地址 shown
  Header()->resizeSection(2, 150);
  window_->close();
  Reopen();
  EXPECT_EQ(window_->size(), QSize(800, 600));
  EXPECT_EQ(List()->geometry().width(), 440 + 800 - 459);  // laid out for that size
  EXPECT_EQ(Header()->sectionSize(2), 150);
  EXPECT_TRUE(Header()->isSectionHidden(3));
  EXPECT_FALSE(Header()->isSectionHidden(6));
  EXPECT_TRUE(Header()->isSectionHidden(5));
  EXPECT_FALSE(Columns()->column(3)->isChecked());
  EXPECT_TRUE(Columns()->column(6)->isChecked());
}

}  // namespace
}  // namespace linkmill
