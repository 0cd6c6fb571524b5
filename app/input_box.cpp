// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/input_box.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <iostream>

#include "app/text_file.h"

namespace linkmill {

namespace {

// The path of the first local file the drop carries; empty when it carries none.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

InputBox::InputBox(QWidget* parent) : TextBox(parent) {}

void InputBox::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedFile(event->mimeData()).isEmpty()) return TextBox::dragEnterEvent(event);
  event->acceptProposedAction();
}

void InputBox::dragMoveEvent(QDragMoveEvent* event) {
  // The whole text is replaced: there is no drop position to show.
  if (DroppedFile(event->mimeData()).isEmpty()) return TextBox::dragMoveEvent(event);
  event->acceptProposedAction();
}

void InputBox::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return TextBox::dropEvent(event);
  event->acceptProposedAction();
  const TextFile file = ReadTextFile(QFile::encodeName(path).toStdString());
  if (!file.error.empty()) {
    std::cerr << "linkmill: " << file.error << '\n';
    emit UnreadableDrop(QString::fromLocal8Bit(file.error));
    return;
  }
  SetText(file.text);
}

void InputBox::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return TextBox::insertFromMimeData(source);
  // Over a selection, its removal and the insertion are one undo step.
  QTextCursor cursor = textCursor();
  cursor.insertText(source->text());
  setTextCursor(cursor);
  ensureCursorVisible();
}

}  // namespace linkmill
