// SPDX-License-Identifier: GPL-3.0-or-later
// The link list's context menu: copying one link or all, and saving the list
// as a table file.
#include "app/list_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "window_test_support.h"

namespace linkmill {
namespace {

// The menu of a window whose list holds three rows, the second without a link.
class ListMenuTest : public WindowTest {
 protected:
  // Each test starts from three rows whose seventh field is the link: the second row's empty link
  // stands for a failed conversion, and the third row's file name and link are GBK bytes. The
  // clipboard is seeded with "old content", so a test can tell whether a menu action wrote
  // anything at all.
  void SetUp() override {
    WindowTest::SetUp();
    list_ = Child<QTableView>(u"超级列表框1");
    menu_ = list_->findChild<ListMenu*>();
    ASSERT_NE(menu_, nullptr);
    controls().AppendRows({{"", "BDHD", "a", "", "", "H1", "bdhd://1|H1|a.rmvb"},
                           {"", "ED2K", "b", "", "", "H2", ""},
                           {"", "QVOD", Gbk(u8"未知"), "", "", "H3", Gbk(u8"qvod://3|H3|未知")}});
    // Appended rows reach the model only once events run, so wait for all three before any test
    // reads the list.
    ASSERT_TRUE(RunEventsUntil([&] { return list_->model()->rowCount() == 3; }));
    QGuiApplication::clipboard()->setText(QStringLiteral("old content"));
  }

  QString Clipboard() { return QGuiApplication::clipboard()->text(); }

  // Saves through the menu to path, given in place of the file dialog's answer.
  void SaveTo(const QString& path) {
    // The asker ignores its parent widget and answers with path; an empty path stands for a
    // cancelled dialog.
    menu_->SetAskSavePath([&path](QWidget*) { return path; });
    menu_->save_list()->trigger();
  }

  // A file that fails to open is a test failure, and the empty array returned then fails the byte
  // comparison too.
  QByteArray FileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
  }

  QTableView* list_ = nullptr;
  ListMenu* menu_ = nullptr;
};

// One selected row's link is copied alone; several rows' links are copied
// one per line, in the list's order, as 复制 copies them.
TEST_F(ListMenuTest, CopiesTheSelectedRowsLinks) {
  // A want of "old content" means the clipboard was left alone. One row is copied with no line
  // end; several rows each end with LF, in list order, so selecting rows 2 then 0 still puts row 0
  // first, and a failed row adds no line.
  const struct {
    const char* name;
    std::vector<int> rows;  // selected, in this order
    QString want;
  } cases[] = {
      {"first", {0}, QStringLiteral("bdhd://1|H1|a.rmvb")},
      {"last", {2}, QStringLiteral("qvod://3|H3|未知")},
      {"failed conversion: nothing to copy", {1}, QStringLiteral("old content")},
      {"none selected", {}, QStringLiteral("old content")},
      {"several, selected bottom up",
       {2, 0},
       QStringLiteral("bdhd://1|H1|a.rmvb\nqvod://3|H3|未知\n")},
      {"several, one failed", {1, 2}, QStringLiteral("qvod://3|H3|未知\n")},
  };
  // Reseed the clipboard and clear the selection so no case sees the previous one's result.
  for (const auto& c : cases) {
    QGuiApplication::clipboard()->setText(QStringLiteral("old content"));
    list_->clearSelection();
    for (int row : c.rows) {
      list_->selectionModel()->select(list_->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    menu_->copy_row()->trigger();
    EXPECT_EQ(Clipboard(), c.want) << c.name;
  }
}

TEST_F(ListMenuTest, CopiesAllLinksAsCopyDoesWithoutAMessageBox) {
  // The message box helper runs the action and reports whether a box was shown, along with its
  // text.
  const ShownBox box = RunWithMessageBox([&] { menu_->copy_all()->trigger(); });
  EXPECT_FALSE(box.shown);
  EXPECT_EQ(Clipboard(), QStringLiteral("bdhd://1|H1|a.rmvb\nqvod://3|H3|未知\n"));

  // With nothing to copy the clipboard keeps its content, and a box says so.
  controls().ClearRows();
  // Reseeded so the check below can show the clipboard was not written.
  QGuiApplication::clipboard()->setText(QStringLiteral("old content"));
  const ShownBox nothing = RunWithMessageBox([&] { menu_->copy_all()->trigger(); });
  EXPECT_EQ(nothing.text, QStringLiteral("没有可复制的地址"));
  EXPECT_EQ(Clipboard(), QStringLiteral("old content"));
}

// The right click selects the row under the pointer, row 2, before the menu is asked for.
TEST_F(ListMenuTest, RightClickOpensTheMenuOnTheRowClicked) {
  window_->show();
  const QRect row = list_->visualRect(list_->model()->index(2, 2));
  QTest::mouseClick(list_->viewport(), Qt::RightButton, {}, row.center());
  EXPECT_EQ(list_->selectionModel()->selectedRows().value(0).row(), 2);

  // The menu's exec runs its own event loop and blocks sendEvent, so a 5 ms timer waits for the
  // popup, records its entries, and picks the first one with Return to close it.
  QStringList entries;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    poll.stop();
    for (const QAction* action : menu->actions()) {
      // Disabled entries get " (off)"; the separator's empty text becomes the QString() in the
      // expected list.
      entries << action->text() + (action->isEnabled() ? "" : " (off)");
    }
    menu->setActiveAction(menu->actions().value(0));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  poll.start();
  QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(),
                          list_->viewport()->mapToGlobal(row.center()));
  QApplication::sendEvent(list_->viewport(), &event);
  // Stopped here as well in case no popup ever appeared.
  poll.stop();
  EXPECT_EQ(entries,
            QStringList({QStringLiteral("复制选中的1行的链接(&C)"),
                         QStringLiteral("复制全部链接(&A)"), QStringLiteral("保存列表(&S)..."),
                         QStringLiteral("停止转换(&T) (off)"), QString(),
                         QStringLiteral("发送选中的1行到下载工具(&D) (off)"),
                         QStringLiteral("全部发送到下载工具(&L) (off)"),
                         QStringLiteral("监视剪贴板(&W)")}));
  // The first entry copied the clicked row's link alone, with no line end.
  EXPECT_EQ(Clipboard(), QStringLiteral("qvod://3|H3|未知"));
}

TEST_F(ListMenuTest, StopsARunningConvert) {
  // With a convert running the stop entry, fourth in the menu, is enabled.
  converting_ = true;
  window_->show();
  QString entry;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    poll.stop();
    QAction* stop = menu->actions().value(3);
    entry = stop->text() + (stop->isEnabled() ? "" : " (off)");
    menu->setActiveAction(stop);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  poll.start();
  const QPoint at = list_->viewport()->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, list_->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list_->viewport(), &event);
  poll.stop();
  EXPECT_EQ(entry, QStringLiteral("停止转换(&T)"));
  EXPECT_EQ(AskedTasks(), std::vector<std::string>{"stop_converting"});
}

// The failed row keeps, in columns of its own, the link it had and why it failed.
TEST_F(ListMenuTest, SavesTheListInTheFormatOfTheSuffix) {
  QTemporaryDir folder;
  // Row 1's original link and failure reason fill the saved file's 原地址 and 失败原因 columns, which the
  // list does not show.
  controls().SetRowFailure(1, {"bdhd://2|H2|b", Gbk(u8"服务无此记录")});
  const std::string header = "序\t类型\t文件名\t后缀\t大小\t哈希值\t地址\t原地址\t失败原因\n";
  const struct {
    const char* name;
    std::string want;
  } cases[] = {
      {"links.tsv", header + "1\tBDHD\ta\t\t\tH1\tbdhd://1|H1|a.rmvb\t\t\n"
                             "2\tED2K\tb\t\t\tH2\t\tbdhd://2|H2|b\t服务无此记录\n"
                             "3\tQVOD\t未知\t\t\tH3\tqvod://3|H3|未知\t\t\n"},
      {"links.csv",
       "\xEF\xBB\xBF序,类型,文件名,后缀,大小,哈希值,地址,原地址,失败原因\r\n"
       "1,BDHD,a,,,H1,bdhd://1|H1|a.rmvb,,\r\n"
       "2,ED2K,b,,,H2,,bdhd://2|H2|b,服务无此记录\r\n3,QVOD,未知,,,H3,qvod://3|H3|未知,,\r\n"},
  };
  // The suffix picks the format: .tsv uses tabs and LF; .csv uses commas and CRLF after a byte
  // order mark. Both number 序 from 1 and write the GBK name as UTF-8.
  for (const auto& c : cases) {
    const QString path = folder.filePath(QString::fromUtf8(c.name));
    const ShownBox box = RunWithMessageBox([&] { SaveTo(path); });
    EXPECT_FALSE(box.shown) << c.name;
    EXPECT_EQ(FileBytes(path).toStdString(), c.want) << c.name;
  }

  // Saved again over the file: the new list replaces the old one whole.
  controls().ClearRows();
  const QString path = folder.filePath(QStringLiteral("links.tsv"));
  // With no rows left, the rewritten file holds just the header.
  SaveTo(path);
  EXPECT_EQ(FileBytes(path).toStdString(), header);
}

TEST_F(ListMenuTest, ACancelledDialogWritesNothingAndAFailureIsShown) {
  QTemporaryDir folder;
  // A cancelled dialog shows no box and creates no file.
  const ShownBox cancelled = RunWithMessageBox([&] { SaveTo(QString()); });
  EXPECT_FALSE(cancelled.shown);
  EXPECT_TRUE(QDir(folder.path()).isEmpty());

  // The parent folder does not exist, so the write fails: a 保存失败 box names the path before a
  // full-width colon, and no partial file is left.
  const QString path = folder.filePath(QStringLiteral("no-such-folder/links.tsv"));
  const ShownBox failed = RunWithMessageBox([&] { SaveTo(path); });
  EXPECT_TRUE(failed.shown);
  EXPECT_EQ(failed.title, QStringLiteral("保存失败"));
  EXPECT_TRUE(failed.text.startsWith(path + QStringLiteral("："))) << failed.text.toStdString();
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace linkmill
