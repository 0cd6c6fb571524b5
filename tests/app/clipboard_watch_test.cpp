// SPDX-License-Identifier: GPL-3.0-or-later
// 监视剪贴板: what another program copies goes into the input box and is
// filtered when it holds links, while the item is checked; the check is
// remembered. The offscreen platform's clipboard lives in this process, so a
// copy of "another program" is one made here, and whose copy the clipboard
// holds is told to the watch.
#include "app/clipboard_watch.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTableView>

#include "app/gbk_codec.h"
#include "window_test_support.h"

namespace linkmill {
namespace {

const QString kBdhd = QStringLiteral("bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|影片.rmvb");
const QString kQvod =
    QStringLiteral("qvod://161941792|EB2F5E6BE05074D8D2229C9B778D1CFA618E4421|b.rmvb");

TEST(HoldsLinksTest, AsTheFilterFindsThem) {
  const struct {
    QString text;
    bool want;
  } cases[] = {
      {QStringLiteral("看这里 ") + kBdhd + QStringLiteral(" 好片"), true},
      {kQvod, true},
      {QStringLiteral("bdhd%3A%2F%2F238002442%7C016E2D91F30162F17D6AE5B19F19F09C%7Ca.rmvb"), true},
      {QString(), false},
      {QStringLiteral("just words"), false},
      {QStringLiteral("bdhd: and qvod:// without a link"), false},
      {QStringLiteral("http://example.org/page.html"), false},
      // A hash of the wrong length makes no link.
      {QStringLiteral("bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09|a.rmvb"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsLinks(UnicodeToGbk(c.text)), c.want) << c.text.toStdString();
  }
}

class ClipboardWatchTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    watch_ = window_->findChild<ClipboardWatch*>();
    ASSERT_NE(watch_, nullptr);
    watch_->SetOwnCopy([this] { return own_copy_; });
    input_before_ = InputBox()->toPlainText();
  }
  // The check is remembered: leave it off for the tests that follow.
  void TearDown() override { watch_->action()->setChecked(false); }

  void Copy(const QString& text, bool own) {
    own_copy_ = own;
    QGuiApplication::clipboard()->setText(text);
    QCoreApplication::processEvents();
  }

  ClipboardWatch* watch_ = nullptr;
  bool own_copy_ = false;
  QString input_before_;
};

TEST_F(ClipboardWatchTest, FiltersLinksCopiedElsewhereOnlyWhileChecked) {
  EXPECT_FALSE(watch_->action()->isChecked()) << "off until the user turns it on";
  EXPECT_TRUE(watch_->action()->isCheckable());
  const QString post = QStringLiteral("新片 ") + kBdhd + QStringLiteral("\n") + kQvod;
  const struct {
    const char* name;
    bool checked;
    QString copied;
    bool own;
    bool want_filtered;
  } cases[] = {
      {"off", false, post, false, false},
      {"on, links copied elsewhere", true, post, false, true},
      {"on, text without links", true, QStringLiteral("see you at 8"), false, false},
      {"on, Linkmill's own copy", true, post, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputBox()->setPlainText(input_before_);
    watch_->action()->setChecked(c.checked);
    Copy(c.copied, c.own);
    if (c.want_filtered) {
      EXPECT_EQ(InputBox()->toPlainText(), c.copied);
      EXPECT_EQ(AskedTasks(), std::vector<std::string>{"filter"});
    } else {
      EXPECT_EQ(InputBox()->toPlainText(), input_before_);
      EXPECT_EQ(AskedTasks(), std::vector<std::string>{});
    }
  }
}

TEST_F(ClipboardWatchTest, TheCheckIsRememberedForTheNextWindow) {
  for (const bool on : {true, false}) {
    watch_->action()->setChecked(on);
    std::vector<std::string> calls;
    const bool converting = false;
    MainWindow next([&](Controls&) { return std::make_unique<RecordedTasks>(calls, converting); });
    auto* next_watch = next.findChild<ClipboardWatch*>();
    ASSERT_NE(next_watch, nullptr);
    EXPECT_EQ(next_watch->action()->isChecked(), on);
  }
}

}  // namespace
}  // namespace linkmill
