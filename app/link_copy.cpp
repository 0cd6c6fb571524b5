// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/link_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

#include "app/gbk_codec.h"
#include "links/copy.h"

namespace linkmill {

bool WriteClipboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text);
  // Read back: while this program owns the clipboard the text comes from
  // its own copy at once; when it could not take it, another owner answers.
  return clipboard->text() == text;
}

CopyResult CopyLinks(const RowStore& rows, const ClipboardWriter& write, int* copied) {
  QString links = GbkToUnicode(CopiedLinks(rows, "\n", copied));
  if (links.isEmpty()) return CopyResult::kNothingToCopy;
  return write(links) ? CopyResult::kCopied : CopyResult::kClipboardRefused;
}

void ShowCopyResult(QWidget* parent, CopyResult result, int rows, int copied) {
  const struct {
    QMessageBox::Icon icon;
    QString title;
    QString text;
  } boxes[] = {
      {QMessageBox::NoIcon, QStringLiteral("复制成功！"), QStringLiteral("已复制")},
      {QMessageBox::Information, QStringLiteral("未复制"), QStringLiteral("没有可复制的地址")},
      {QMessageBox::Warning, QStringLiteral("未复制"), QStringLiteral("无法写入剪贴板，未复制")},
  };
  const auto& shown = boxes[static_cast<int>(result)];
  QString text = shown.text;
  // The first line stays as it always was; a copy that left rows out says so below it.
  if (result == CopyResult::kCopied && copied < rows) {
    text += QStringLiteral("\n已复制%1条地址，%2行没有地址（未转换成功），未复制")
                .arg(copied)
                .arg(rows - copied);
  }
  QMessageBox box(shown.icon, shown.title, text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace linkmill
