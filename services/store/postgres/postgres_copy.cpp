// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/postgres/postgres_copy.h"

#include "text/ascii.h"

namespace linkmill::services {
namespace {

// The escapes COPY writes, and the bytes they stand for.
constexpr std::string_view kEscaped = "\\\t\n\r\b\f\v";
// The letter at each position escapes the byte at the same position of kEscaped; a tab, second in
// kEscaped, is written as a backslash and t.
constexpr std::string_view kLetters = "\\tnrbfv";

}  // namespace

// Value "a<TAB>b" is appended as a, a backslash, t and b; every other byte goes as it is.
void AppendCopyText(std::string_view value, std::string* line) {
  for (const char c : value) {
    const std::size_t escape = kEscaped.find(c);
    if (escape != std::string_view::npos) {
      *line += '\\';
      *line += kLetters[escape];
    } else {
      *line += c;
    }
  }
}

void AppendCopyBytea(std::string_view bytes, std::string* line) {
  // "\x" in the field, whose own backslash COPY escapes.
  *line += "\\\\x";
  // Each byte adds two lower-case hexadecimal digits, high half first, so the bytes C4 E3 give
  // c4e3 after the prefix.
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    *line += LowerHexDigit(byte >> 4);
    *line += LowerHexDigit(byte);
  }
}

std::optional<std::string> ReadCopyText(std::string_view field) {
  std::string value;
  value.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      value += field[i];
      continue;
    }
    const std::size_t letter =
        i + 1 < field.size() ? kLetters.find(field[i + 1]) : std::string_view::npos;
    // A backslash at the end of the field, or before a letter that is not in kLetters, makes the
    // field unreadable, so \N and other escapes are refused.
    if (letter == std::string_view::npos) return std::nullopt;
    value += kEscaped[letter];
    ++i;
  }
  return value;
}

std::optional<std::string> ReadCopyBytea(std::string_view field) {
  std::optional<std::string> text = ReadCopyText(field);
  // The even-size test works because "\x" takes two characters: "\xc4e3" has six and gives the
  // bytes C4 E3.
  if (!text || !text->starts_with("\\x") || text->size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text->size() / 2 - 1);
  for (std::size_t i = 2; i < text->size(); i += 2) {
    const int high = HexValue((*text)[i]);
    const int low = HexValue((*text)[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace linkmill::services
