// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output.h"

#include "cli/encoding.h"
#include "links/copy.h"
#include "text/pieces.h"

namespace linkmill {

// Each cell is escaped before the TABs go between cells, so a TAB inside a cell is never taken for
// a separator.
Text RowLine(const LinkRow& row) {
  Text line;
  for (int column = 0; column < kColumnCount; ++column) {
    if (column > 0) line += '\t';
    line += EscapeField(row[column]);
  }
  return line + "\n";
}

Text WithLfLineEnds(std::string_view text) {
  Text out;
  out.reserve(text.size());
  // The runs between the CRs that stand before an LF, each copied at once.
  std::size_t done = 0;
  // The CR of each CR LF is left out by restarting the copy one past it, at the LF. For example,
  // "a\r\nb\r" gives "a\nb\r", with the lone CR kept.
  for (std::size_t cr = text.find("\r\n"); cr != std::string_view::npos;
       cr = text.find("\r\n", cr + 2)) {
    out.append(text.substr(done, cr - done));
    done = cr + 1;
  }
  out.append(text.substr(done));
  return out;
}

Text EscapeField(std::string_view field) {
  Text out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      // Backslash is escaped too, so every escape reads back one way: a cell holding a backslash
      // and a t prints as \\t, while a real TAB prints as \t.
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Text RenderRows(const std::vector<LinkRow>& rows, const Options& options) {
  Text out;
  if (options.output == OutputForm::kRows) {
    for (const LinkRow& row : rows) out += RowLine(row);
    return out;
  }
  out = CopiedLinks(rows);
  // The copied links keep CR LF only under --crlf; otherwise each CR LF becomes LF.
  return options.crlf ? out : WithLfLineEnds(out);
}

void RenderOutput(MemoryControls& controls, const Options& options, const TextSink& write) {
  // Rows go out a piece at a time; each piece's text ends with a whole line
  // end, so the pieces join as the whole list's text would.
  const auto write_rows = [&](const auto& render) {
    controls.ReadRows([&](const RowStore& rows) {
      rows.ForEachPiece([&](const std::vector<LinkRow>& piece, int) { write(render(piece)); });
    });
  };
  const auto rendered = [&](const std::vector<LinkRow>& piece) {
    return RenderRows(piece, options);
  };
  switch (options.output) {
    case OutputForm::kControlText:
      if (options.command == Command::kConvert) {
        write_rows(rendered);
      } else {
        // filter and analyze print the input box's text in pieces of kOutputPieceBytes, so no
        // single write holds the whole text.
        ForEachTextPiece(controls.ReadInput(), kOutputPieceBytes, [&](std::string_view piece) {
          write(options.crlf ? Text(piece) : WithLfLineEnds(piece));
          return true;
        });
      }
      return;
    case OutputForm::kRows:
      write_rows(rendered);
      return;
    case OutputForm::kState:
      write("input\t");
      ForEachTextPiece(controls.ReadInput(), kOutputPieceBytes, [&](std::string_view piece) {
        write(EscapeField(piece));
        return true;
      });
      write("\n");
      // Each row line gets "row" and a TAB in front; RowLine already ends the line with LF.
      write_rows([](const std::vector<LinkRow>& piece) {
        Text lines;
        for (const LinkRow& row : piece) lines += "row\t" + RowLine(row);
        return lines;
      });
      for (const Text& message : controls.LogMessages()) {
        write("log\t" + EscapeField(message) + "\n");
      }
      return;
    case OutputForm::kTsv:
    case OutputForm::kCsv:
      return;  // tables go out through WriteListTable
  }
}

bool WriteOutput(MemoryControls& controls, const Options& options, std::FILE* out) {
  bool written = true;
  RenderOutput(controls, options, [&](std::string_view piece) {
    // WriteInEncoding is called before the &&, so every later piece is still written after one
    // fails, and written stays false once any write fails.
    written = WriteInEncoding(piece, options.encoding, out) && written;
  });
  return written;
}

}  // namespace linkmill
