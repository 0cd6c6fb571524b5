// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gbk_codec.h"
#include "links/sample_input.h"
#include "window_test_support.h"

namespace linkmill {
namespace {

using MainWindowTest = WindowTest;

const QRegularExpression kFirstLine(
    QStringLiteral("^\\[\\d{4}年\\d{1,2}月\\d{1,2}日(\\d{1,2}时(\\d{1,2}分(\\d{1,2}秒)?)?)?\\]==>"
                   "初始化完毕\\.{6}$"));

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
  const struct {
    const char16_t* name;
    QRect place;
  } controls[] = {
      {u"编辑框1", {15, 16, 441, 80}},       {u"筛选按钮", {15, 102, 80, 32}},
      {u"转换按钮", {104, 102, 80, 32}},     {u"复制按钮", {193, 102, 80, 32}},
      {u"清空按钮", {282, 102, 80, 32}},     {u"按钮5", {373, 102, 80, 32}},
      {u"超级列表框1", {16, 136, 440, 136}}, {u"编辑框3", {14, 280, 440, 63}},
      {u"编辑框2", {476, 17, 440, 103}},
  };
  for (const auto& control : controls) {
    QWidget* widget = Child<QWidget>(control.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), window_.get())
        << QString::fromUtf16(control.name).toStdString();
    EXPECT_EQ(widget->geometry(), control.place) << QString::fromUtf16(control.name).toStdString();
  }
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Linkmill"));
  // The layout's size is the first window's size and the smallest it takes.
  EXPECT_EQ(window_->size(), QSize(459, 353));
  EXPECT_EQ(window_->minimumSize(), QSize(459, 353));
  // Centred on the primary screen by its outer size of 475 x 391.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(window_->pos(), QPoint(screen.x() + (screen.width() - 475) / 2,
                                   screen.y() + (screen.height() - 391) / 2));
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
  // The spare box starts right of the client area, so it is never seen.
  EXPECT_GE(Child<QWidget>(u"编辑框2")->x(), window_->width());

  const struct {
    const char16_t* name;
    const char16_t* caption;
  } buttons[] = {{u"筛选按钮", u"筛选"},
                 {u"转换按钮", u"转换"},
                 {u"复制按钮", u"复制"},
                 {u"清空按钮", u"清空"},
                 {u"按钮5", u"意见反馈"}};
  for (const auto& button : buttons) {
    EXPECT_EQ(Button(button.name)->text(), QString::fromUtf16(button.caption));
    EXPECT_FALSE(Button(button.name)->isDefault());
  }
}

TEST_F(MainWindowTest, ListHasSevenColumnsTheLastTwoHiddenAndNoSorting) {
  auto* list = Child<QTableView>(u"超级列表框1");
  const struct {
    const char16_t* title;
    int width;  // 0: hidden
  } columns[] = {{u"序", 25},   {u"类型", 50},  {u"文件名", 200}, {u"后缀", 70},
                 {u"大小", 70}, {u"哈希值", 0}, {u"地址", 0}};
  ASSERT_EQ(list->model()->columnCount(), 7);
  const QHeaderView* header = list->horizontalHeader();
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
              QString::fromUtf16(columns[column].title))
        << column;
    EXPECT_EQ(header->isSectionHidden(column), columns[column].width == 0) << column;
    if (columns[column].width > 0) {
      EXPECT_EQ(header->sectionSize(column), columns[column].width) << column;
    }
  }
  EXPECT_FALSE(list->verticalHeader()->isVisible());
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);

  // The zero-wide columns hold their text, and a click on a header sorts nothing.
  controls().AppendRows({{"", "QVOD", "b", "", "", "H2", "qvod://b"}});
  controls().AppendRows({{"", "BDHD", "a", "", "", "H1", "bdhd://a"}});
  ASSERT_TRUE(RunEventsUntil([&] { return list->model()->rowCount() == 2; }));
  window_->show();
  for (int column : {1, 2}) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }
  EXPECT_EQ(list->model()->index(0, 2).data().toString(), QStringLiteral("b"));
  EXPECT_EQ(list->model()->index(0, 6).data().toString(), QStringLiteral("qvod://b"));
  EXPECT_EQ(list->model()->index(1, 5).data().toString(), QStringLiteral("H1"));
}

TEST_F(MainWindowTest, StartsWithTheSampleAndOneLogLine) {
  EXPECT_EQ(controls().ReadInput(), SampleInput());
  EXPECT_EQ(Child<QPlainTextEdit>(u"编辑框1")->textCursor().position(), 0);
  EXPECT_EQ(controls().RowCount(), 0);
  EXPECT_TRUE(kFirstLine.match(LogShown()).hasMatch()) << LogShown().toStdString();
}

// The settings' warnings, which a window user would never see on standard
// error, follow the first log line, one line each, in their order.
TEST_F(MainWindowTest, ShowsTheSettingsWarningsInTheLog) {
  window_->ShowSettingsWarnings({"/home/u/.config/linkmill/linkmill.conf:3: unknown key 'x'",
                                 "LINKMILL_START_SERVICES: not a boolean: 'maybe'"});
  const QStringList log = LogShown().split(u'\n');
  ASSERT_EQ(log.size(), 3) << LogShown().toStdString();
  EXPECT_TRUE(kFirstLine.match(log[0]).hasMatch()) << log[0].toStdString();
  EXPECT_TRUE(
      log[1].endsWith(u"==>设置有误：/home/u/.config/linkmill/linkmill.conf:3: unknown key 'x'"))
      << log[1].toStdString();
  EXPECT_TRUE(log[2].endsWith(u"==>设置有误：LINKMILL_START_SERVICES: not a boolean: 'maybe'"))
      << log[2].toStdString();
}

TEST_F(MainWindowTest, ClearEmptiesInputListAndLog) {
  controls().AppendRows({{"", "BDHD", "a", "", "", "", "bdhd://a"}});
  controls().AppendLog("one");
  Button(u"清空按钮")->click();
  EXPECT_EQ(controls().ReadInput(), "");
  EXPECT_EQ(controls().RowCount(), 0);
  EXPECT_TRUE(kFirstLine.match(LogShown()).hasMatch()) << LogShown().toStdString();
  EXPECT_TRUE(AskedTasks().empty());
}

// 复制 puts the links of two bytes or more on the clipboard, each line ended
// by LF; with nothing to copy, or a clipboard that will not take the links,
// the clipboard keeps its content and the box says why.
TEST_F(MainWindowTest, CopyPutsLinksOnTheClipboardOrSaysWhyNot) {
  const QString copied = QStringLiteral("复制成功！");
  const QString not_copied = QStringLiteral("未复制");
  const QString nothing = QStringLiteral("没有可复制的地址");
  const QString refused = QStringLiteral("无法写入剪贴板，未复制");
  const struct {
    const char* name;
    std::vector<Text> links;
    bool clipboard_takes;
    QString want;
    QString title;
    QString text;
  } cases[] = {
      {"no rows", {}, true, "old content", not_copied, nothing},
      {"every conversion failed", {"", "x"}, true, "old content", not_copied, nothing},
      {"found links",
       {"bdhd://1|A|a.rmvb", "qvod://2|B|b.rmvb"},
       true,
       "bdhd://1|A|a.rmvb\nqvod://2|B|b.rmvb\n",
       copied,
       "已复制"},
      // The box counts what it copied when rows were left out.
      {"failed and short conversions left out",
       {"ed2k://|file|a|1|H|/", "", "x", "ab"},
       true,
       "ed2k://|file|a|1|H|/\nab\n",
       copied,
       "已复制\n已复制2条地址，2行没有地址（未转换成功），未复制"},
      {"gbk file name",
       {Gbk(u8"ed2k://|file|未知.rmvb|1|H|/")},
       true,
       QStringLiteral("ed2k://|file|未知.rmvb|1|H|/\n"),
       copied,
       "已复制"},
      {"clipboard refuses", {"ed2k://|file|a|1|H|/"}, false, "old content", not_copied, refused},
  };
  for (const auto& c : cases) {
    controls().ClearRows();
    for (const Text& link : c.links) controls().AppendRows({{"", "ED2K", "", "", "", "", link}});
    QGuiApplication::clipboard()->setText(QStringLiteral("old content"));
    window_->SetClipboardWriter(c.clipboard_takes ? ClipboardWriter(WriteClipboard)
                                                  : [](const QString&) { return false; });
    const ShownBox box = RunWithMessageBox([&] { Button(u"复制按钮")->click(); });
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.want) << c.name;
    EXPECT_TRUE(box.shown) << c.name;
    EXPECT_EQ(box.title, c.title) << c.name;
    EXPECT_EQ(box.text, c.text) << c.name;
    // The box of a copy that worked is as it always was: no icon.
    EXPECT_EQ(box.has_icon, c.title != copied) << c.name;
    EXPECT_EQ(box.button_count, 1) << c.name;
  }
}

// A name with characters GBK lacks, pasted, reads as their GB18030 forms;
// the list shows it and 复制 copies it as it was pasted.
TEST_F(MainWindowTest, NamesGbkLacksKeepEveryCharacter) {
  const QString name = QStringLiteral("태양의후예01😀€.rmvb");
  const QString bdhd = QStringLiteral("bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|");
  Child<QPlainTextEdit>(u"编辑框1")->setPlainText(bdhd + name);
  const Text gb18030 =
      "\x83\x35\x8F\x31\x83\x32\xE8\x30\x83\x33\x97\x35\x83\x36\xA8\x33\x83\x32\xF3\x39"
      "01\x94\x39\xFC\x36\xA2\xE3.rmvb";
  EXPECT_EQ(controls().ReadInput(), UnicodeToGbk(bdhd) + gb18030);
  controls().ClearRows();
  const Text ed2k = "ed2k://|file|" + gb18030 + "|238002442|9A8B7C6D5E4F30211203F4E5D6C7B8A9|/";
  controls().AppendRows({{"", "ED2K", gb18030, "rmvb", "", "", ed2k}});
  auto* list = Child<QTableView>(u"超级列表框1");
  ASSERT_TRUE(RunEventsUntil([&] { return list->model()->rowCount() == 1; }));
  EXPECT_EQ(list->model()->index(0, 2).data().toString(), name);
  window_->SetClipboardWriter(ClipboardWriter(WriteClipboard));
  RunWithMessageBox([&] { Button(u"复制按钮")->click(); });
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "ed2k://|file|" + name + "|238002442|9A8B7C6D5E4F30211203F4E5D6C7B8A9|/\n");
}

TEST_F(MainWindowTest, AboutBoxNamesVersionLicenceHomepageAndHosts) {
  window_ = std::make_unique<MainWindow>(
      [&](Controls&) { return std::make_unique<RecordedTasks>(asked_, converting_); },
      ServiceHosts{"127.0.0.1:8920", "lookup.example.org:80"});
  const ShownBox box = RunWithMessageBox([&] { Button(u"按钮5")->click(); });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.title, QStringLiteral("关于 Linkmill"));
  EXPECT_EQ(box.text.split(u'\n'),
            QStringList({QStringLiteral("Linkmill " LINKMILL_TEST_VERSION),
                         QStringLiteral("许可证：GPL-3.0-or-later"),
                         QStringLiteral("主页：https://github.com/linkmill/linkmill"),
                         QStringLiteral("哈希查询服务：127.0.0.1:8920"),
                         QStringLiteral("链接查询服务：lookup.example.org:80")}));
  EXPECT_FALSE(box.has_icon);
  EXPECT_EQ(box.button_count, 1);
}

TEST_F(MainWindowTest, FilterAnalysesOnlyInputStartingExactlyWithAWebScheme) {
  const struct {
    const char* input;
    const char* task;
  } cases[] = {
      {"http://example.org/page.html", "analyse_page"},
      {"http://", "analyse_page"},
      {"HTTP://example.org/", "filter"},
      {"https://example.org/", "analyse_page"},
      {"https://", "analyse_page"},
      {"HTTPS://example.org/", "filter"},
      {"https:/\n/example.org/", "filter"},
      {" http://example.org/", "filter"},
      {"http:/", "filter"},
      {"", "filter"},
      {"bdhd://1|016E2D91F30162F17D6AE5B19F19F09C|a.rmvb", "filter"},
      {"http:/\n/example.org/", "filter"},
      {"http://\xCE\xB4\xD6\xAA", "analyse_page"},
  };
  const Text analysing = Gbk(u8"分析地址中......");
  auto* input = Child<QPlainTextEdit>(u"编辑框1");
  for (const bool pasted : {false, true}) {
    for (const auto& c : cases) {
      // Written by a task, or pasted by the user: the box then reads its screen.
      controls().WriteInput(pasted ? "" : c.input);
      if (pasted) input->insertPlainText(GbkToUnicode(c.input));
      controls().ResetLog();
      Button(u"筛选按钮")->click();
      EXPECT_THAT(AskedTasks(), ::testing::ElementsAre(c.task)) << c.input << pasted;
      const bool logged = LogShown().endsWith(GbkToUnicode(analysing));
      EXPECT_EQ(logged, std::string(c.task) == "analyse_page") << c.input << pasted;
    }
  }
}

// Text handed over while the window runs never replaces what it holds: with
// rows, or while a convert runs, its links join the list; only an empty,
// idle list is filled as 筛选 fills it.
TEST_F(MainWindowTest, HandedTextJoinsTheListUnlessThereIsNothingToLose) {
  const Text link = "bdhd://1|016E2D91F30162F17D6AE5B19F19F09C|a.rmvb";
  const LinkRow row = {"", "ED2K", "b", "", "", "H", "ed2k://|file|b|1|H|/"};
  const struct {
    const char* name;
    bool has_rows;
    bool converting;
    Text text;
    std::vector<std::string> want_tasks;
    Text want_input;   // empty: the sample input stays
    QString want_log;  // what the last log line ends with; empty: no line
  } cases[] = {
      {"empty idle list", false, false, link, {"filter"}, link, {}},
      {"rows", true, false, link, {"add_links " + link}, {}, {}},
      {"converting", false, true, link, {"add_links " + link}, {}, {}},
      {"page address", true, false, "http://example.org/",
       {"add_page_links http://example.org/"}, {}, QStringLiteral("==>分析地址中......")},
      {"no link", true, true, "hello", {}, {},
       QStringLiteral("==>收到的文本中没有bdhd或qvod地址......")},
  };
  for (const auto& c : cases) {
    controls().ClearRows();
    controls().WriteInput(SampleInput());
    if (c.has_rows) controls().AppendRows({row});
    converting_ = c.converting;
    window_->TakeHandedText(c.text);
    EXPECT_EQ(AskedTasks(), c.want_tasks) << c.name;
    EXPECT_EQ(controls().ReadInput(), c.want_input.empty() ? SampleInput() : c.want_input)
        << c.name;
    EXPECT_EQ(controls().RowCount(), c.has_rows ? 1 : 0) << c.name;
    if (!c.want_log.isEmpty()) {
      EXPECT_TRUE(LogShown().endsWith(c.want_log)) << c.name;
    }
  }
}

TEST_F(MainWindowTest, EveryConvertPressLogsAndStartsATask) {
  Button(u"转换按钮")->click();
  Button(u"转换按钮")->click();
  EXPECT_THAT(AskedTasks(), ::testing::ElementsAre("convert", "convert"));
  const QStringList lines = LogShown().split(u'\n');
  ASSERT_EQ(lines.size(), 3);
  for (int i : {1, 2}) EXPECT_TRUE(lines[i].endsWith(u"]==>开始转换!!......")) << i;
}

// A running convert shows its progress in the title, which goes back to the
// program's name when it ends; Escape asks the tasks to stop converting.
TEST_F(MainWindowTest, TitleShowsProgressAndEscapeStopsConverting) {
  window_->show();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  const QSize size = window_->size();
  controls().ShowProgress(ConvertProgress{37, 200, 2});
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Linkmill - 转换中 37/200，失败 2"));
  EXPECT_EQ(window_->size(), size);
  controls().ShowProgress(std::nullopt);
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Linkmill"));

  QTest::keyClick(InputBox(), Qt::Key_Escape);
  EXPECT_THAT(AskedTasks(), ::testing::ElementsAre("stop_converting"));
}

TEST_F(MainWindowTest, LogLinesGoAfterUserTextAndCannotBeUndone) {
  auto* log = LogBox();
  window_->show();
  log->setFocus();
  const QString first = LogShown();
  log->moveCursor(QTextCursor::End);
  QTest::keyClicks(log, QStringLiteral("note"));
  log->moveCursor(QTextCursor::Start);  // the caret may be anywhere
  QTest::keyClicks(log, QStringLiteral(">"));
  controls().AppendLog(Gbk(u8"转换完毕!!......"));
  controls().AppendLog("two");

  const QStringList lines = LogShown().split(u'\n');
  ASSERT_EQ(lines.size(), 3) << LogShown().toStdString();
  EXPECT_EQ(lines[0], QStringLiteral(">") + first + QStringLiteral("note"));
  EXPECT_TRUE(lines[1].startsWith(u"[") && lines[1].endsWith(u"]==>转换完毕!!......"));
  EXPECT_TRUE(lines[2].endsWith(u"]==>two"));
  EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);

  const QString before_undo = LogShown();
  QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(LogShown(), before_undo);

  // A long log stays scrolled to its newest line, where the caret is.
  for (int i = 0; i < 30; ++i) controls().AppendLog("more");
  QCoreApplication::processEvents();
  EXPECT_GT(log->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(log->viewport()->rect().contains(log->cursorRect()));

  // Read back as the tasks' text: lines joined by "\r\n".
  const Text log_text = UnicodeToGbk(LogShown());
  EXPECT_EQ(std::count(log_text.begin(), log_text.end(), '\n'), 32);
}

// A row whose conversion failed still reads ED2K, but shows an icon before
// its file name, a colour, and why it failed as its tooltip; a converted row
// shows none of them.
TEST_F(MainWindowTest, FailedRowsAreMarkedWithTheirReason) {
  auto* list = Child<QTableView>(u"超级列表框1");
  const QAbstractItemModel* model = list->model();
  controls().AppendRows({{"", "ED2K", "a", "", "", "H1", "ed2k://|file|a|1|H1|/"},
                         {"", "ED2K", "b", "", "", "H2", ""},
                         {"", "BDHD", "c", "", "", "H3", "bdhd://3|H3|c"}});
  ASSERT_TRUE(RunEventsUntil([&] { return model->rowCount() == 3; }));
  controls().SetRowFailure(0, {});
  controls().SetRowFailure(1, {"bdhd://2|H2|b", Gbk(u8"无法连接 127.0.0.1:8920")});
  controls().SetRowFailure(7, {"", "no such row"});  // left alone

  const auto marked = [&](int row) {
    return !model->index(row, 2).data(Qt::DecorationRole).isNull() &&
           !model->index(row, 2).data(Qt::BackgroundRole).isNull() &&
           !model->index(row, 2).data(Qt::ForegroundRole).isNull();
  };
  EXPECT_FALSE(marked(0));
  EXPECT_TRUE(marked(1));
  EXPECT_FALSE(marked(2));
  EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("ED2K"));
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(model->index(1, column).data(Qt::ToolTipRole).toString(),
              QStringLiteral("转换失败：无法连接 127.0.0.1:8920"))
        << column;
  }
  EXPECT_TRUE(model->index(0, 2).data(Qt::ToolTipRole).isNull());
  // The icon sits in the file name's cell alone; the type cell keeps its room for ED2K.
  EXPECT_TRUE(model->index(1, 1).data(Qt::DecorationRole).isNull());

  // A later conversion that worked takes the mark away; new rows start unmarked.
  controls().SetRowFailure(1, {});
  EXPECT_FALSE(marked(1));
  controls().SetRowFailure(2, {"", "x"});
  controls().ClearRows();
  controls().AppendRows({{"", "BDHD", "d", "", "", "", "bdhd://d"},
                         {"", "BDHD", "e", "", "", "", "bdhd://e"},
                         {"", "BDHD", "f", "", "", "", "bdhd://f"}});
  ASSERT_TRUE(RunEventsUntil([&] { return model->rowCount() == 3; }));
  EXPECT_FALSE(marked(2));
}

// The filter's rewrite of the input box is one undo step: Ctrl+Z gives back
// what the user pasted, Ctrl+Shift+Z the clean links again.
TEST_F(MainWindowTest, UndoGivesBackThePastedTextAfterTheFilter) {
  auto* input = InputBox();
  window_->show();
  input->setFocus();
  controls().WriteInput("");
  input->insertPlainText(QStringLiteral("看 bdhd://1|H|a.rmvb 不错\n第二行"));  // as a paste does
  const Text pasted = controls().ReadInput();
  const Text clean = "bdhd://1|H|a.rmvb\r\n";
  controls().WriteInput(clean);  // as the filter task does
  EXPECT_EQ(controls().ReadInput(), clean);

  EXPECT_EQ(input->textCursor().position(), 0);

  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controls().ReadInput(), pasted);
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(controls().ReadInput(), clean);

  // Typed after the rewrite: undone first, then the rewrite; redone in turn.
  input->moveCursor(QTextCursor::End);
  QTest::keyClicks(input, QStringLiteral("x"));
  const Text typed = controls().ReadInput();
  EXPECT_EQ(typed, clean + "x");
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controls().ReadInput(), clean);
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controls().ReadInput(), pasted);
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(controls().ReadInput(), typed);

  // A second rewrite is undone to the first one's text, byte for byte as the
  // box shows it.
  controls().WriteInput("qvod://2|Q|b.rmvb\r\n");
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controls().ReadInput(), typed);
}

// The filter gives the text it took back just before it writes the box: the
// undo step keeps it only while it is still what the box shows.
TEST_F(MainWindowTest, UndoGivesBackTheTakenTextOnlyWhileTheBoxShowsIt) {
  const Text written = "bdhd://1|H|a.rmvb\nb";
  const Text shown = "bdhd://1|H|a.rmvb\r\nb";  // the same, read from the box
  const Text clean = "bdhd://1|H|a.rmvb\r\n";
  struct Case {
    const char* what;
    std::function<void(QPlainTextEdit*)> meanwhile;
    Text undone;
  } cases[] = {
      {"nothing", [](QPlainTextEdit*) {}, shown},
      {"typed",
       [](QPlainTextEdit* input) {
         input->moveCursor(QTextCursor::End);
         QTest::keyClicks(input, QStringLiteral("x"));
       },
       shown + "x"},
      {"written", [this](QPlainTextEdit*) { controls().WriteInput("other"); }, "other"},
  };
  auto* input = InputBox();
  window_->show();
  input->setFocus();
  for (const Case& c : cases) {
    controls().WriteInput(written);
    Text taken = controls().TakeInput();
    ASSERT_EQ(taken, written);
    c.meanwhile(input);
    controls().ReturnInput(std::move(taken));
    controls().WriteInput(clean);
    QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controls().ReadInput(), c.undone) << c.what;
  }
}

// A rewrite to nothing (a text without links) is undone and redone too.
TEST_F(MainWindowTest, UndoAndRedoOfARewriteToNothing) {
  auto* input = InputBox();
  window_->show();
  input->setFocus();
  controls().WriteInput("");
  input->insertPlainText(QStringLiteral("no links here"));
  controls().WriteInput("");
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controls().ReadInput(), "no links here");
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(controls().ReadInput(), "");
}

// A paste over the whole box puts its text in, line breaks as "\r\n", as
// one undo step.
TEST_F(MainWindowTest, PastedTextReplacesTheSelectionAsOneUndoStep) {
  auto* input = InputBox();
  window_->show();
  input->setFocus();
  controls().WriteInput("old\r\ntext");
  QGuiApplication::clipboard()->setText(QStringLiteral("看 bdhd://1|H|a\n二\r\n三\r四\n"));
  QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(controls().ReadInput(), Gbk(u8"看 bdhd://1|H|a\r\n二\r\n三\r\n四\r\n"));
  EXPECT_EQ(input->textCursor().position(), input->document()->characterCount() - 1);
  QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controls().ReadInput(), "old\r\ntext");
}

// What is written into the input box reads back byte for byte.
TEST_F(MainWindowTest, InputReadsBackExactlyWhatWasWritten) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"sample", SampleInput()},
      {"crlf", "a\r\nb\r\n"},
      {"lf", "a\nb\n"},
      {"cr", "a\rb\r"},
      {"mixed", "\r\n\n\r\r\n x \n"},
      {"invalid gbk", "\x80\xFF\x81\x20\xA1"},
      {"lone lead byte at end", "\xCE\xB4\xD6"},
      {"gbk", "\xCE\xB4\xD6\xAA\r\n"},
  };
  for (const auto& c : cases) {
    controls().WriteInput(c.bytes);
    EXPECT_EQ(controls().ReadInput(), c.bytes) << c.name;
  }
}

TEST_F(MainWindowTest, EditedInputReadsWithCrLfAndKeepsOddBytes) {
  auto* input = Child<QPlainTextEdit>(u"编辑框1");
  window_->show();
  input->setFocus();
  controls().WriteInput("a\nb\rc\r\n\xFF\xCE\xB4\xD6");
  const int written = input->document()->availableUndoSteps();
  input->moveCursor(QTextCursor::End);
  QTest::keyClicks(input, QStringLiteral("z"));
  QTest::keyClick(input, Qt::Key_Return);
  input->insertPlainText(QStringLiteral("未"));  // as a paste does
  EXPECT_EQ(controls().ReadInput(), "a\r\nb\r\nc\r\n\xFF\xCE\xB4\xD6z\r\n\xCE\xB4");
  // A no-break space pasted from a web page reads as a space.
  input->insertPlainText(QString(QChar::Nbsp));
  EXPECT_EQ(controls().ReadInput(), "a\r\nb\r\nc\r\n\xFF\xCE\xB4\xD6z\r\n\xCE\xB4 ");
  // Undone back to the written text, it reads as the box now shows it; one
  // step more undoes the write itself.
  while (input->document()->availableUndoSteps() > written) input->undo();
  EXPECT_EQ(controls().ReadInput(), "a\r\nb\r\nc\r\n\xFF\xCE\xB4\xD6");
  input->undo();
  EXPECT_EQ(controls().ReadInput(), SampleInput());
}

}  // namespace
}  // namespace linkmill
