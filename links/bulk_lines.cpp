// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/bulk_lines.h"

#include "text/ascii.h"

namespace linkmill {
namespace {

// C0 bytes and DEL only; bytes from 0x80 are passed by EscapeBulkField as they are.
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// High nibble first: a TAB, 0x09, is written "%09".
void AppendEscape(unsigned char byte, std::string* out) {
  *out += '%';
  *out += HexDigit(byte >> 4);
  *out += HexDigit(byte);
}

// Indexed by BulkStatus's value, so this order must stay that of the enum.
constexpr std::string_view kStatusWords[] = {"found", "unknown", "malformed"};

}  // namespace

std::vector<std::string_view> BulkKeyLines(std::string_view body) {
  std::vector<std::string_view> lines;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    // Only a CR just before the LF is dropped. "a\n" gives one line, while "a\n\n" gives "a" and
    // an empty line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return lines;
}

std::string EscapeBulkField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '%' || IsControl(byte)) {
      AppendEscape(byte, &out);
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> UnescapeBulkField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // These three are refused raw because escaping always writes them as %XX; any other raw byte,
    // other control bytes included, is taken as it is.
    if (c == '\t' || c == '\r' || c == '\n') return std::nullopt;
    if (c != '%') {
      out += c;
      continue;
    }
    // A "%" needs two bytes after it, and the low digit is read only when the high one is valid,
    // so "%4" at the end is refused.
    const int high = i + 2 < field.size() ? HexValue(field[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(field[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string BulkAnswerLine(BulkStatus status, std::string_view key, std::string_view value) {
  std::string line(kStatusWords[static_cast<int>(status)]);
  line += '\t';
  line += EscapeBulkField(key);
  line += '\t';
  line += EscapeBulkField(value);
  line += '\n';
  return line;
}

std::optional<std::vector<BulkAnswer>> ParseBulkAnswers(std::string_view body) {
  std::vector<BulkAnswer> answers;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    // Every answer line must end with LF; a body without one at the end is taken as cut short.
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 1);
    const std::size_t first = line.find('\t');
    const std::size_t second =
        first == std::string_view::npos ? first : line.find('\t', first + 1);
    // Fewer than two TABs refuses the line; a third TAB falls into the value and is refused when
    // it is unescaped.
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view word = line.substr(0, first);
    BulkAnswer answer;
    bool known = false;
    for (int i = 0; i < 3; ++i) {
      if (word == kStatusWords[i]) {
        answer.status = static_cast<BulkStatus>(i);
        known = true;
      }
    }
    std::optional<std::string> key = UnescapeBulkField(line.substr(first + 1, second - first - 1));
    std::optional<std::string> value = UnescapeBulkField(line.substr(second + 1));
    // Any bad line refuses the whole body, so a caller never gets a partial list.
    if (!known || !key || !value) return std::nullopt;
    answer.key = std::move(*key);
    answer.value = std::move(*value);
    answers.push_back(std::move(answer));
  }
  return answers;
}

std::string EscapeBulkKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    // Beyond what EscapeBulkField escapes, space, "|" and bytes from 0x80 are escaped too: a space
    // becomes "%20".
    if (c == '%' || c == '|' || c == ' ' || IsControl(byte) || byte >= 0x80) {
      AppendEscape(byte, &out);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace linkmill
