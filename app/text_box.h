// SPDX-License-Identifier: GPL-3.0-or-later
// A multi-line edit box that holds GBK text.
#pragma once

#include <QPlainTextEdit>

#include "text/types.h"

namespace linkmill {

// The text written into the box reads back byte for byte as long as nobody
// edits it, whatever it holds (bytes that are no GBK, "\r\n", a lone "\r" or
// "\n"). Once the user has edited the box, its text is read from the screen,
// each line break as "\r\n".
//
// Tab and Shift+Tab move the focus on, as in every other control of the
// window; Ctrl+Tab inserts a TAB.
class TextBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TextBox(QWidget* parent = nullptr);

  Text GetText() const;
  // The same text, which the box then no longer keeps: it reads its
  // document until it is written again.
  Text TakeText();
  // Gives the text TakeText took back, unchanged: the box reads it again
  // instead of its document, unless it was changed since it was taken.
  void ReturnText(Text taken);
  // The first bytes of GetText(), without reading a whole big paste.
  Text GetTextStart(int bytes) const;
  // Replaces the whole text; the caret goes to the start and the undo history is emptied.
  void SetText(Text text);
  // Replaces the whole text as one step of the undo history, so that Ctrl+Z
  // gives back what the box held and Ctrl+Shift+Z the text again; the caret
  // goes to the start. The steps before it are dropped: the document keeps
  // no copy of the text it replaced.
  void ReplaceText(Text text);
  // Shows text in place of what the box shows, and returns that: what an
  // undo or redo of ReplaceText does. Records no step of its own.
  Text SwapShownText(Text text);
  // Puts the caret at the very end, inserts text there and scrolls it into
  // view. The insertion cannot be undone, and it empties the undo history.
  void AppendText(const Text& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnContentsChanged();

  // The box's text while edited_ is false.
  mutable Text text_;
  mutable bool edited_ = false;
  // Set while the text TakeText gave away is still what the box shows.
  bool taken_ = false;
  // Set while this class itself changes the document.
  bool writing_ = false;
};

}  // namespace linkmill
