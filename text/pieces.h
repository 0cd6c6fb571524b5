// SPDX-License-Identifier: GPL-3.0-or-later
// A big text handled a piece at a time: read into a widget, converted,
// written out, without a second copy of all of it.
#pragma once

#include <cstddef>
#include <string_view>

namespace linkmill {

// Where the piece of text that starts at from and holds about size bytes
// ends: right after the first LF at or past from + size, else at the end of
// the text. The byte after an LF always starts a character (no GBK character
// has a byte below 0x40 but its first, nor a four-byte form an LF), and a
// CR LF stays whole, so each piece converts alone as it would within the
// whole text.
inline std::size_t PieceEnd(std::string_view text, std::size_t from, std::size_t size) {
  if (text.size() - from <= size) return text.size();
  const std::size_t line_end = text.find('\n', from + size);
  return line_end == std::string_view::npos ? text.size() : line_end + 1;
}

// Calls take with the pieces of text in order (none for an empty text);
// false once take returned false.
template <typename Take>
bool ForEachTextPiece(std::string_view text, std::size_t size, Take take) {
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = PieceEnd(text, from, size);
    if (!take(text.substr(from, end - from))) return false;
    from = end;
  }
  return true;
}

}  // namespace linkmill
