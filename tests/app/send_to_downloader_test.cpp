// SPDX-License-Identifier: GPL-3.0-or-later
// 发送到下载工具: which links go to the download client, and what the log
// says; once through the desktop's real lookup, to a recording stand-in.
#include "app/send_to_downloader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "app/gbk_codec.h"
#include "app/list_menu.h"
#include "support/recording_handler.h"
#include "window_test_support.h"

namespace linkmill {
namespace {

// Every test of this program runs with XDG folders of its own: the window's
// remembered settings start fresh, and the desktop's handler of ed2k: links
// is the recording stand-in. Set before Qt or GIO read them.
class DesktopFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    handler_.emplace(folder_.path().toStdString() + "/xdg");
    handler_->Apply();
  }
  static const testing::RecordingHandler& handler() { return *handler_; }

 private:
  QTemporaryDir folder_;
  static inline std::optional<testing::RecordingHandler> handler_;
};
[[maybe_unused]] ::testing::Environment* const kDesktopFolders =
    ::testing::AddGlobalTestEnvironment(new DesktopFolders);

const QString kLinkA =
    QStringLiteral("ed2k://|file|影片.rmvb|238002442|0123456789ABCDEF0123456789ABCDEF|/");
const QString kLinkB =
    QStringLiteral("ed2k://|file|b.rmvb|91528552|FEDCBA9876543210FEDCBA9876543210|/");

// A list of four rows: not converted yet, converted, failed, converted.
class SendToDownloaderTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    list_ = Child<QTableView>(u"超级列表框1");
    send_ = list_->findChild<SendToDownloader*>();
    ASSERT_NE(send_, nullptr);
    controls().AppendRows({{"", "BDHD", "a", "", "", "H1", "bdhd://1|H1|a.rmvb"},
                           {"", "ED2K", "a", "", "", "H2", UnicodeToGbk(kLinkA)},
                           {"", "ED2K", "c", "", "", "H3", ""},
                           {"", "ED2K", "b", "", "", "H4", UnicodeToGbk(kLinkB)}});
    ASSERT_TRUE(RunEventsUntil([&] { return list_->model()->rowCount() == 4; }));
  }

  QString LastLogMessage() {
    const QString log = LogShown();
    return log.mid(log.lastIndexOf(QStringLiteral("==>")) + 3);
  }

  QTableView* list_ = nullptr;
  SendToDownloader* send_ = nullptr;
};

TEST_F(SendToDownloaderTest, SendsTheSelectedRowsOrAllAndLogsTheOutcome) {
  const struct {
    const char* name;
    int selected_row;  // -1: none
    HandOnResult answer;
    std::vector<std::string> want_handed;
    bool want_enabled;
    QString want_log;
  } cases[] = {
      {"none selected: every converted row",
       -1,
       {},
       {kLinkA.toStdString(), kLinkB.toStdString()},
       true,
       QStringLiteral("已发送到下载工具2条......")},
      {"a converted row",
       3,
       {},
       {kLinkB.toStdString()},
       true,
       QStringLiteral("已发送到下载工具1条......")},
      {"a row not converted yet", 0, {}, {}, false, QStringLiteral("没有可发送的ED2K地址......")},
      {"a row whose conversion failed",
       2,
       {},
       {},
       false,
       QStringLiteral("没有可发送的ED2K地址......")},
      {"no handler registered",
       -1,
       {HandOnResult::Outcome::kNoHandler, 0, ""},
       {kLinkA.toStdString(), kLinkB.toStdString()},
       true,
       QStringLiteral("没有打开ed2k链接的下载工具(x-scheme-handler/ed2k)......")},
      {"the handler does not start",
       -1,
       {HandOnResult::Outcome::kFailed, 1, "Failed to execute child process"},
       {kLinkA.toStdString(), kLinkB.toStdString()},
       true,
       QStringLiteral("发送到下载工具失败：Failed to execute child process（已发送1条）......")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> handed;
    send_->SetHandOn([&](const std::vector<std::string>& links) {
      handed = links;
      HandOnResult answer = c.answer;
      if (answer.outcome == HandOnResult::Outcome::kHandedOn) answer.handed_on = links.size();
      return answer;
    });
    list_->clearSelection();
    if (c.selected_row >= 0) list_->selectRow(c.selected_row);
    emit list_->findChild<ListMenu*>()->AboutToShow();
    EXPECT_EQ(send_->action()->isEnabled(), c.want_enabled);
    // The rows may change while the menu is open: the entry is taken anyway.
    send_->action()->setEnabled(true);
    send_->action()->trigger();
    EXPECT_EQ(handed, c.want_handed);
    EXPECT_EQ(LastLogMessage().toStdString(), c.want_log.toStdString());
  }
}

// With a row selected, the menu still offers every row: each entry says
// which rows it sends.
TEST_F(SendToDownloaderTest, OffersTheSelectedRowsAndAllRows) {
  std::vector<std::string> handed;
  send_->SetHandOn([&](const std::vector<std::string>& links) {
    handed = links;
    return HandOnResult{HandOnResult::Outcome::kHandedOn, links.size(), ""};
  });
  list_->clearSelection();
  emit list_->findChild<ListMenu*>()->AboutToShow();
  EXPECT_EQ(send_->action()->text(), QStringLiteral("发送全部行到下载工具(&D)"));
  list_->selectRow(3);
  emit list_->findChild<ListMenu*>()->AboutToShow();
  EXPECT_EQ(send_->action()->text(), QStringLiteral("发送选中的1行到下载工具(&D)"));
  EXPECT_EQ(send_->all_action()->text(), QStringLiteral("全部发送到下载工具(&L)"));
  EXPECT_TRUE(send_->all_action()->isEnabled());
  send_->all_action()->trigger();
  EXPECT_EQ(handed, (std::vector<std::string>{kLinkA.toStdString(), kLinkB.toStdString()}));
  EXPECT_EQ(LastLogMessage(), QStringLiteral("已发送到下载工具2条......"));
}

// The desktop's own lookup finds the registered handler and starts it with
// each link, in UTF-8.
TEST_F(SendToDownloaderTest, ReachesTheDesktopsHandler) {
  send_->action()->trigger();
  EXPECT_EQ(DesktopFolders::handler().WaitForLinks(2),
            (std::vector<std::string>{kLinkB.toStdString(), kLinkA.toStdString()}));
  EXPECT_EQ(LastLogMessage(), QStringLiteral("已发送到下载工具2条......"));
}

}  // namespace
}  // namespace linkmill
