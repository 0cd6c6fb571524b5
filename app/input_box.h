// SPDX-License-Identifier: GPL-3.0-or-later
// The input box: a text box that also takes text files dropped onto it.
#pragma once

#include "app/text_box.h"

namespace linkmill {

// A dropped file's text (see FileBytesToText) replaces the box's text; a file
// that cannot be read leaves the box as it was, and UnreadableDrop and
// standard error say why.
// When several files are dropped, the first is read. Other drops (text, web
// addresses) insert their text as in any edit box.
class InputBox : public TextBox {
  Q_OBJECT

 public:
  explicit InputBox(QWidget* parent = nullptr);

 signals:
  // "PATH: reason", the reason from the system.
  void UnreadableDrop(const QString& error);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Pasted or dropped plain text goes into the document as it is, without
  // the whole second document that Qt builds of it first.
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace linkmill
