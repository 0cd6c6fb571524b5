// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/list_table.h"

#include <algorithm>
#include <cctype>

#include "text/ascii.h"
#include "text/gbk_unicode.h"

namespace linkmill {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The first characters with which a spreadsheet reads a cell as a formula.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

// The "'" guard goes after the opening quote, so it is part of the cell. For example, "=A1"
// becomes '=A1, and a,b in CSV becomes "a,b".
void AppendField(std::string_view utf8, char separator, std::string& out) {
  // In TSV the separator is TAB, so a field that begins with TAB is both quoted and guarded.
  const bool quoted =
      utf8.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string_view::npos;
  if (quoted) out += '"';
  if (!utf8.empty() && kFormulaStarts.find(utf8.front()) != std::string_view::npos) out += '\'';
  if (!quoted) {
    out += utf8;
    return;
  }
  // Each quote inside a quoted field is doubled: a"b becomes "a""b".
  for (const char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Writes the cells, then the extra columns, each converted by to_utf8 and separated by the
// format's separator, then the format's line end.
template <typename Cells, typename More, typename ToUtf8>
void AppendLine(const Cells& cells, const More& more, ToUtf8 to_utf8, TableFormat format,
                std::string& out) {
  const char separator = format == TableFormat::kCsv ? ',' : '\t';
  for (std::size_t column = 0; column < cells.size(); ++column) {
    if (column > 0) out += separator;
    AppendField(to_utf8(cells[column]), separator, out);
  }
  for (const auto& cell : more) {
    out += separator;
    AppendField(to_utf8(cell), separator, out);
  }
  out += format == TableFormat::kCsv ? "\r\n" : "\n";
}

}  // namespace

// The suffix is compared without regard to ASCII case, so "x.CSV" gives kCsv; a path shorter than
// ".csv" gives kTsv.
TableFormat TableFormatOfPath(const std::string& path) {
  constexpr std::string_view kSuffix = ".csv";
  if (path.size() < kSuffix.size()) return TableFormat::kTsv;
  const bool csv =
      EqualsIgnoringAsciiCase(std::string_view(path).substr(path.size() - kSuffix.size()), kSuffix);
  return csv ? TableFormat::kCsv : TableFormat::kTsv;
}

std::string TableHead(TableFormat format) {
  std::string out;
  if (format == TableFormat::kCsv) out += kUtf8ByteOrderMark;
  // The titles are already UTF-8, so the conversion passes them through unchanged.
  AppendLine(
      kColumnTitles, kFailureTitles, [](std::string_view utf8) { return utf8; }, format, out);
  return out;
}

void AppendTableRows(const std::vector<LinkRow>& rows, TableFormat format, std::string& out,
                     const FailureOfRow& failure_of) {
  // The cells hold GBK text; a byte that starts no GBK character becomes U+FFFD.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Without failure_of, every row gets an empty original link and reason, so its two extra
    // columns are empty.
    const FailedRow failure = failure_of ? failure_of(i) : FailedRow();
    const std::array<Text, 2> more = {failure.original_link, failure.reason};
    AppendLine(rows[i], more, GbkToUtf8, format, out);
  }
}

std::string ListAsTable(const RowStore& rows, TableFormat format) {
  std::string out;
  WriteListAsTable(rows, format, [&out](std::string_view lines) { out += lines; });
  return out;
}

void WriteListAsTable(const RowStore& rows, TableFormat format,
                      const std::function<void(std::string_view lines)>& write) {
  // The head is written before any row, so a CSV's byte order mark opens the output.
  write(TableHead(format));
  std::string lines;
  // lines is reused for each piece. first is the store index of the piece's first row, so a
  // failure is looked up at first plus the row's place in the piece.
  rows.ForEachPiece([&](const std::vector<LinkRow>& piece, int first) {
    lines.clear();
    AppendTableRows(piece, format, lines, [&](std::size_t row) {
      return rows.Failure(first + static_cast<int>(row));
    });
    write(lines);
  });
}

}  // namespace linkmill
