// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own strings in Chinese, and the program's name and icon.
#include "app/application_setup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTranslator>
#include <memory>

#include "window_test_support.h"

namespace linkmill {
namespace {

// A system locale that is Chinese keeps its own name (zh_CN, zh_TW, zh_HK), while any other, even
// the bare C locale, falls back to simplified zh_CN, so Qt's own strings are always shown in some
// Chinese.
TEST(QtStringsTest, ChineseOfTheSystemElseSimplified) {
  const struct {
    const char* system;
    const char* want;
  } cases[] = {
      {"zh_CN", "zh_CN"}, {"zh_TW", "zh_TW"}, {"zh_HK", "zh_HK"},
      {"en_US", "zh_CN"}, {"de_DE", "zh_CN"}, {"C", "zh_CN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QtStringsLocale(QLocale(QString::fromLatin1(c.system))).name(),
              QString::fromLatin1(c.want))
        << c.system;
  }
}

class QtTranslationTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
  // The other tests read Qt's own strings untranslated.
  void TearDown() override {
    // Only translators parented to the application are found here; each is removed and deleted so
    // that no Qt translation stays installed for the next case or test.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
      QApplication::removeTranslator(translator);
      delete translator;
    }
  }
};

// Each case installs the translation picked for one system locale, then reads two strings that Qt
// itself supplies: a message box's Ok button and the first entry, undo, of a plain text edit's
// standard context menu.
TEST_F(QtTranslationTest, MessageBoxesAndEditMenusSpeakChinese) {
  const struct {
    const char* system;
    const char16_t* ok;
    const char16_t* undo;
  } cases[] = {
      {"en_US", u"确定", u"撤消"},
      {"zh_CN", u"确定", u"撤消"},
      {"zh_TW", u"確定", u"復原"},
      {"zh_HK", u"確定", u"復原"},  // no translation of its own: Taiwan's
  };
  for (const auto& c : cases) {
    // Clears the previous case's translator first, so that translations never stack and each case
    // sees only its own.
    TearDown();
    ASSERT_TRUE(InstallQtTranslation(*qApp, QLocale(QString::fromLatin1(c.system)))) << c.system;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("复制成功！"), QStringLiteral("已复制"),
                    QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf16(c.ok)) << c.system;
    QPlainTextEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    // Checked with startsWith, since the action's text may go on past the word itself.
    EXPECT_TRUE(menu->actions().constFirst()->text().startsWith(QString::fromUtf16(c.undo)))
        << c.system << ": " << menu->actions().constFirst()->text().toStdString();
  }
}

// Only the name and the icon are checked, not any other setting the call may make.
TEST(ProgramIdentityTest, NamedLinkmillWithItsIcon) {
  EnsureApplication();
  SetProgramIdentity(*qApp);
  EXPECT_EQ(QApplication::applicationName(), QStringLiteral("linkmill"));
  // Drawn from the built-in SVG, which needs Qt's SVG plugins.
  EXPECT_FALSE(QApplication::windowIcon().pixmap(48, 48).isNull());
}

}  // namespace
}  // namespace linkmill
