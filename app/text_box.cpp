// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/text_box.h"

#include <QAbstractUndoItem>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "app/gbk_codec.h"
#include "app/hidden_selection.h"
#include "text/gbk_unicode.h"
#include "text/pieces.h"

namespace linkmill {

namespace {

// The text of a document as the box reads it: blocks are separated by U+2029
// and soft line breaks (Shift+Enter) are U+2028, both read as "\r\n"; text
// copied from web pages has no-break spaces where spaces stand, and GBK has no
// such character, so it reads as a plain space (which still ends a link).
// One pass over the text: a big paste is read often.
void AppendDocumentText(QStringView raw, Text& out) {
  const std::u16string_view units(raw.utf16(), static_cast<std::size_t>(raw.size()));
  const auto special = [](char16_t u) {
    return u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == QChar::Nbsp;
  };
  std::size_t from = 0;
  for (std::size_t at = 0; at < units.size(); ++at) {
    if (!special(units[at])) continue;
    AppendUtf16AsGbk(units.substr(from, at - from), out);
    out += units[at] == QChar::Nbsp ? " " : "\r\n";
    from = at + 1;
  }
  AppendUtf16AsGbk(units.substr(from), out);
}

// The same for a whole document, read a block at a time: a big paste is
// never copied whole as UTF-16 on its way out.
Text DocumentToGbk(const QTextDocument& doc) {
  Text out;
  out.reserve(static_cast<std::size_t>(doc.characterCount()) * 2);
  const QTextBlock first = doc.begin();
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    if (block != first) out += "\r\n";
    AppendDocumentText(block.text(), out);
  }
  return out;
}

// Pieces below the mmap threshold (application_setup.cpp), so that each one's
// UTF-16 comes from the heap without page faults of its own.
constexpr std::size_t kPieceBytes = 1 << 15;

// Inserts text at cursor in place of its selection, a piece at a time, as
// one edit: a big text is never held whole as UTF-16 beside the document's
// own copy. An empty text still removes the selection.
void InsertGbk(QTextCursor& cursor, std::string_view text) {
  cursor.beginEditBlock();
  std::size_t from = 0;
  do {
    const std::size_t to = PieceEnd(text, from, kPieceBytes);
    cursor.insertText(GbkToUnicode(text.substr(from, to - from)));
    from = to;
  } while (from < text.size());
  cursor.endEditBlock();
}

}  // namespace

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setTabChangesFocus(true);
  HideSelectionWithoutFocus(this);
  connect(document(), &QTextDocument::contentsChanged, this, &TextBox::OnContentsChanged);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
  // Qt takes no text from a key pressed with Ctrl alone.
  if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier && !isReadOnly()) {
    insertPlainText(QStringLiteral("\t"));
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TextBox::OnContentsChanged() {
  if (writing_) return;
  taken_ = false;
  if (edited_) return;
  edited_ = true;
  Text().swap(text_);
}

Text TextBox::TakeText() {
  taken_ = true;
  if (edited_) return DocumentToGbk(*document());
  Text text = std::move(text_);
  Text().swap(text_);
  // Read from the document until the box is written again.
  edited_ = true;
  return text;
}

void TextBox::ReturnText(Text taken) {
  if (!taken_) return;
  taken_ = false;
  text_ = std::move(taken);
  edited_ = false;
}

Text TextBox::GetText() const {
  if (edited_) {
    text_ = DocumentToGbk(*document());
    edited_ = false;
  }
  return text_;
}

Text TextBox::GetTextStart(int bytes) const {
  if (!edited_) return text_.substr(0, static_cast<std::size_t>(bytes));
  // Every unit gives at least one byte but a surrogate pair, which gives one
  // byte for two units; the last unit is the document's own end.
  const QTextDocument* doc = document();
  const int units = std::min(doc->characterCount() - 1, 2 * bytes);
  QString head;
  for (int i = 0; i < units; ++i) head += doc->characterAt(i);
  Text start;
  AppendDocumentText(head, start);
  return start.substr(0, static_cast<std::size_t>(bytes));
}

void TextBox::SetText(Text text) {
  writing_ = true;
  // The old text goes before the new one is made: a big paste is not held twice.
  clear();
  // The first piece resets the box as a new text does, the rest is appended.
  const std::size_t first = PieceEnd(text, 0, kPieceBytes);
  setPlainText(GbkToUnicode(std::string_view(text).substr(0, first)));
  if (first < text.size()) {
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    InsertGbk(end, std::string_view(text).substr(first));
    doc->setUndoRedoEnabled(true);
  }
  writing_ = false;
  text_ = std::move(text);
  edited_ = false;
  taken_ = false;
}

namespace {

// A replacement of the box's whole text as one step of its undo history.
// The document is cleared and refilled, which frees the text it held and its
// earlier steps; this step keeps what the box showed as GBK bytes, half the
// size of the document's own copy, and swaps it with what the box shows on
// undo and again on redo.
class ReplacedText : public QAbstractUndoItem {
 public:
  ReplacedText(TextBox& box, Text other) : box_(box), other_(std::move(other)) {}
  void undo() override { Swap(); }
  void redo() override { Swap(); }

 private:
  void Swap() { other_ = box_.SwapShownText(std::move(other_)); }

  TextBox& box_;
  Text other_;
};

}  // namespace

void TextBox::ReplaceText(Text text) {
  Text replaced = TakeText();
  SetText(std::move(text));
  document()->appendUndoItem(new ReplacedText(*this, std::move(replaced)));
}

Text TextBox::SwapShownText(Text text) {
  Text shown = TakeText();
  // Runs within the document's undo step, which records nothing of it.
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  InsertGbk(all, text);
  return shown;
}

void TextBox::AppendText(const Text& text) {
  QTextDocument* doc = document();
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  writing_ = true;
  doc->setUndoRedoEnabled(false);
  end.insertText(GbkToUnicode(text));
  doc->setUndoRedoEnabled(true);
  writing_ = false;
  taken_ = false;
  if (!edited_) text_ += text;
  setTextCursor(end);
  ensureCursorVisible();
}

}  // namespace linkmill
