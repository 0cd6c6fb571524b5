// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output.h"

#include "links/copy.h"

namespace linkmill {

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
  return options.crlf ? out : WithLfLineEnds(out);
}

Text RenderOutput(MemoryControls& controls, const Options& options) {
  Text out;
  switch (options.output) {
    case OutputForm::kControlText:
      if (options.command == Command::kConvert) return RenderRows(controls.Rows(), options);
      out = controls.ReadInput();
      return options.crlf ? out : WithLfLineEnds(out);
    case OutputForm::kRows:
      return RenderRows(controls.Rows(), options);
    case OutputForm::kState:
      out = "input\t" + EscapeField(controls.ReadInput()) + "\n";
      for (const LinkRow& row : controls.Rows()) out += "row\t" + RowLine(row);
      for (const Text& message : controls.LogMessages())
        out += "log\t" + EscapeField(message) + "\n";
      return out;
    case OutputForm::kTsv:
    case OutputForm::kCsv:
      break;  // tables go out through WriteListTable
  }
  return out;
}

}  // namespace linkmill
