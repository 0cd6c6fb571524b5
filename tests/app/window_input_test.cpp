// SPDX-License-Identifier: GPL-3.0-or-later
// The window at the keyboard and under the mouse beyond its buttons' clicks:
// the focus chain, keys that press buttons and close message boxes, files
// dropped onto the input box, and the text the program was started with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <string>
#include <vector>

#include "window_test_support.h"

namespace linkmill {
namespace {

// Shows the window and makes it the active one, so that key clicks and focus land in it.
class WindowInputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window_->show();
    QApplication::setActiveWindow(window_.get());
    // If the window does not become active in time, the test stops here; focus and key tests
    // cannot run without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  // The focus widget's object name, or "(none)" when nothing has focus.
  std::string Focused() {
    const QWidget* focus = QApplication::focusWidget();
    return focus == nullptr ? "(none)" : focus->objectName().toStdString();
  }
};

// The eight controls that Tab visits, in the order they appear on screen.
TEST_F(WindowInputTest, TabWalksTheControlsInTheirVisualOrderBothWays) {
  const std::vector<std::string> order = {"编辑框1",  "筛选按钮", "转换按钮",    "复制按钮",
                                          "清空按钮", "按钮5",    "超级列表框1", "编辑框3"};
  const int count = static_cast<int>(order.size());
  // The list holds rows: Tab must leave it, not walk its cells.
  controls().AppendRows({{"", "BDHD", "a", "", "", "H", "bdhd://a"}});
  auto* list = Child<QAbstractItemView>(u"超级列表框1");
  ASSERT_TRUE(RunEventsUntil([&] { return list->model()->rowCount() == 1; }));
  // "keep" shows afterwards that no key typed a tab into the input box.
  controls().WriteInput("keep");
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int step;
  } ways[] = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier, 1},
      {"Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier, -1},
      {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, -1},
  };
  // Each way starts from the input box, order[0].
  for (const auto& way : ways) {
    InputBox()->setFocus();
    ASSERT_EQ(Focused(), order[0]);
    // Twice round, so that the way from the last control back to the first counts too.
    for (int i = 1; i <= 2 * count; ++i) {
      QTest::keyClick(QApplication::focusWidget(), way.key, way.modifiers);
      // C++ % keeps the sign of the dividend, so count is added before the second %. Shift+Tab
      // press 1 gives ((-1 % 8) + 8) % 8 = 7, "编辑框3", and Tab press 9 gives 1, "筛选按钮".
      const int at = ((i * way.step) % count + count) % count;
      EXPECT_EQ(Focused(), order[at]) << way.name << " press " << i;
    }
  }
  // No TAB was typed into either box on the way.
  EXPECT_EQ(controls().ReadInput(), "keep");
  // The log box must not have taken a tab either.
  EXPECT_FALSE(LogShown().contains(u'\t'));
}

// In both text boxes Ctrl+Tab types a tab at the caret and keeps the focus.
TEST_F(WindowInputTest, CtrlTabTypesATabIntoEitherBox) {
  for (const char16_t* name : {u"编辑框1", u"编辑框3"}) {
    auto* box = Child<QPlainTextEdit>(name);
    box->setPlainText(QStringLiteral("ab"));
    box->setFocus();
    // The caret goes between "a" and "b", so the tab must land in the middle: "a\tb".
    QTextCursor caret = box->textCursor();
    caret.setPosition(1);
    box->setTextCursor(caret);
    QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("a\tb")) << QString::fromUtf16(name).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), box);
  }
  // The input box is the first one checked, so the input reads "a\tb".
  EXPECT_EQ(controls().ReadInput(), "a\tb");
}

// Return, keypad Enter and Space press the focused button. Return with Ctrl or Shift, and a letter
// key, press nothing.
TEST_F(WindowInputTest, ReturnAndEnterPressTheFocusedButton) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool presses;
  } keys[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, true},
      {"Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
      {"Space", Qt::Key_Space, Qt::NoModifier, true},
      {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false},
      {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false},
      {"A", Qt::Key_A, Qt::NoModifier, false},
  };
  for (const auto& key : keys) {
    for (const char16_t* name : {u"筛选按钮", u"转换按钮"}) {
      Button(name)->setFocus();
      QTest::keyClick(Button(name), key.key, key.modifiers);
      // The filter button asks for the task "filter", the convert button for "convert".
      const std::string task = name == std::u16string_view(u"筛选按钮") ? "filter" : "convert";
      if (key.presses) {
        EXPECT_THAT(AskedTasks(), ::testing::ElementsAre(task)) << key.name;
      } else {
        EXPECT_THAT(AskedTasks(), ::testing::IsEmpty()) << key.name;
      }
    }
  }
  // A held key presses once.
  Button(u"转换按钮")->setFocus();
  // The last argument marks the event as auto-repeated, as a held key sends it; it must not press
  // the button.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(Button(u"转换按钮"), &repeat);
  EXPECT_THAT(AskedTasks(), ::testing::IsEmpty());
}

// Return on the copy button and on 按钮5 opens a message box, and Escape on the box closes it;
// MessageBoxClosesBy tells whether it closed.
TEST_F(WindowInputTest, ReturnOpensAndEscapeClosesTheMessageBoxes) {
  for (const char16_t* name : {u"复制按钮", u"按钮5"}) {
    Button(name)->setFocus();
    const bool closed =
        MessageBoxClosesBy([&] { QTest::keyClick(Button(name), Qt::Key_Return); },
                           [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_TRUE(closed) << QString::fromUtf16(name).toStdString();
  }
}

// The text the program was started with replaces the input and asks for a task. A page address
// asks "analyse_page", and empty text still asks "filter".
TEST_F(WindowInputTest, StartingTextReplacesTheInputAndIsFiltered) {
  const struct {
    Text text;
    const char* task;
  } cases[] = {
      {"bdhd://1|016E2D91F30162F17D6AE5B19F19F09C|a.rmvb", "filter"},
      {"http://example.org/page.html", "analyse_page"},
      {"", "filter"},
  };
  for (const auto& c : cases) {
    window_->FilterText(c.text);
    EXPECT_EQ(controls().ReadInput(), c.text);
    EXPECT_THAT(AskedTasks(), ::testing::ElementsAre(c.task)) << c.text;
  }
}

// Files dropped onto the input box.
class FileDropTest : public WindowInputTest {
 protected:
  // Writes bytes unchanged into a file in the test's own folder and returns the file's URL.
  QUrl Write(const char* name, const std::string& bytes) {
    const QString path = QDir(folder_.path()).filePath(QString::fromUtf8(name));
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return QUrl::fromLocalFile(path);
  }

  // Drags data over the input box and drops it there; returns whether the box
  // took the drag.
  bool Drop(const QMimeData& data) {
    // The events go to the box's viewport, the widget under the mouse inside a QPlainTextEdit.
    QWidget* target = InputBox()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A drag the box refuses on enter is never dropped, and Drop returns false.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

  QTemporaryDir folder_;
};

// A file in the other encoding reads back as the same bytes, a UTF-8 file reads back as different
// bytes than it holds, and an empty file empties the input.
TEST_F(FileDropTest, ADroppedFilesTextReplacesTheInput) {
  const struct {
    const char* name;
    std::string bytes;
    Text want;
  } cases[] = {
      {"gbk.txt", "\xB2\xE2\xCA\xD4 bdhd://1|H|\xB2\xE2.rmvb\r\n",
       "\xB2\xE2\xCA\xD4 bdhd://1|H|\xB2\xE2.rmvb\r\n"},
      {"utf8.txt", "\xE6\x9C\xAA\xE7\x9F\xA5 qvod://2|H|b\n", "\xCE\xB4\xD6\xAA qvod://2|H|b\n"},
      {"empty.txt", "", ""},
  };
  for (const auto& c : cases) {
    controls().WriteInput("old text");
    QMimeData data;
    // Two files are dropped; only the first one's text goes in, and second.txt is never read.
    data.setUrls({Write(c.name, c.bytes), Write("second.txt", "not read")});
    EXPECT_TRUE(Drop(data)) << c.name;
    EXPECT_EQ(controls().ReadInput(), c.want) << c.name;
  }
}

// A file that cannot be read still takes the drop but leaves the input as it was, while dropped
// text goes in as text.
TEST_F(FileDropTest, AFileThatCannotBeReadLeavesTheInputAndTextDropsAsText) {
  controls().WriteInput("old text");
  QMimeData missing;
  missing.setUrls({QUrl::fromLocalFile(folder_.filePath(QStringLiteral("missing.txt")))});
  EXPECT_TRUE(Drop(missing));
  EXPECT_EQ(controls().ReadInput(), "old text");
  // The user sees why in the log, after its first line.
  const QStringList log = LogShown().split(QStringLiteral("\n"));
  // The log had one line before the drop, so the error must be the second and last line.
  ASSERT_EQ(log.size(), 2) << LogShown().toStdString();
  EXPECT_TRUE(log[1].endsWith(QStringLiteral("==>无法读取拖入的文件：%1: No such file or directory")
                                  .arg(folder_.filePath(QStringLiteral("missing.txt")))))
      << log[1].toStdString();

  QMimeData text;
  text.setText(QStringLiteral("bdhd://x"));
  // The cursor is moved to the end, and the check needs only that the dropped text appears
  // somewhere in the box.
  InputBox()->moveCursor(QTextCursor::End);
  EXPECT_TRUE(Drop(text));
  EXPECT_TRUE(InputBox()->toPlainText().contains(u"bdhd://x"))
      << InputBox()->toPlainText().toStdString();
}

}  // namespace
}  // namespace linkmill
