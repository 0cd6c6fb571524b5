// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/filter_output.h"

#include "cli/encoding.h"
#include "cli/output.h"
#include "links/filter.h"
#include "links/list_table.h"
#include "tasks/messages.h"
#include "text/pieces.h"
#include "text/text.h"

namespace linkmill {

namespace {

// Rows are made this many at a time: few enough that rows with long names
// (60 KiB is seen) stay small beside the text.
constexpr std::size_t kRowsPerBatch = 8;

}  // namespace

bool WriteFilteredText(std::string_view input, Text* own, const Options& options, std::FILE* out,
                       bool& found) {
  found = false;
  // Each chunk ends with a line break, whose bytes neither conversion joins
  // with what follows (a CR LF is turned into LF whole; no GBK character has
  // a second byte below 0x40), so each chunk converts alone as it would
  // within the whole text.
  const auto write = [&](std::string_view chunk) {
    found = true;
    if (options.crlf) return WriteInEncoding(chunk, options.encoding, out);
    return WriteInEncoding(WithLfLineEnds(chunk), options.encoding, out);
  };
  if (own != nullptr && !own->empty()) {
    return WriteCleanLinks(std::move(*own), kOutputPieceBytes, write);
  }
  return WriteCleanLinks(input, kOutputPieceBytes, write);
}

bool WriteFilteredList(std::string_view input, Text* own, const Options& options, std::FILE* out,
                       int& rows) {
  rows = 0;
  const bool table = options.output == OutputForm::kTsv || options.output == OutputForm::kCsv;
  const TableFormat format =
      options.output == OutputForm::kCsv ? TableFormat::kCsv : TableFormat::kTsv;
  // Tables are UTF-8 whatever the encoding; the rest is GBK text written in it.
  const auto write_raw = [out](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  };
  const auto write_text = [&options, out](std::string_view text) {
    return WriteInEncoding(text, options.encoding, out);
  };

  const CleanLinks links = own != nullptr && !own->empty() ? FindCleanLinks(std::move(*own))
                                                          : FindCleanLinks(input);
  bool ok = true;
  if (options.output == OutputForm::kState) {
    // The input box, as the filter leaves it, comes first.
    ok = write_text("input\t") &&
         ForEachTextPiece(links.text, kOutputPieceBytes,
                          [&](std::string_view piece) { return write_text(EscapeField(piece)); }) &&
         write_text("\n");
  } else if (table) {
    ok = write_raw(TableHead(format));
  }
  if (!ok) return false;

  // Each row is written as it is numbered, so that only one line is made at
  // a time (the stream gathers them into whole writes).
  const std::string_view head = options.output == OutputForm::kState ? "row\t" : "";
  std::vector<LinkRow> one(1);
  std::string line;
  const bool sent = SendLinkRows(links, kRowsPerBatch, [&](std::vector<LinkRow> batch) {
    for (LinkRow& row : batch) {
      row[kSerialColumn] = SerialText(rows++);
      line.clear();
      if (table) {
        one[0] = std::move(row);
        AppendTableRows(one, format, line);
        if (!write_raw(line)) return false;
        continue;
      }
      line += head;
      line += RowLine(row);
      if (!write_text(line)) return false;
    }
    return true;
  });
  if (!sent) return false;

  if (options.output == OutputForm::kState) {
    // The filter task's log lines, in the order it writes them.
    for (const Text& message : {Text(kFiltering), Text(kFiltered),
                                ConcatText({kFoundPrefix, IntToText(rows), kFoundSuffix})}) {
      if (!write_text("log\t" + EscapeField(message) + "\n")) return false;
    }
  }
  return true;
}

}  // namespace linkmill
