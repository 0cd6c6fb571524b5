// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/filter.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "links/scan.h"
#include "text/codepage.h"
#include "text/size.h"
#include "text/text.h"

namespace linkmill {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The extension is the last piece of the name split at its dots, where an
// empty piece after a final dot does not count; a bdhd name of one piece has
// none, a qvod name of one piece is its own extension.
Text Extension(std::string_view name, Scheme scheme) {
  std::size_t pieces = 0;
  std::string_view last;
  std::size_t piece = 0;
  for (std::size_t dot = FindIn(name, ".", 0, name.size()); dot != kNone;
       dot = FindIn(name, ".", piece, name.size())) {
    ++pieces;
    last = name.substr(piece, dot - piece);
    piece = dot + 1;
  }
  if (piece < name.size()) {
    ++pieces;
    last = name.substr(piece);
  }
  const std::size_t least = scheme == Scheme::kBdhd ? 2 : 1;
  return pieces >= least ? Text(last) : Text();
}

// The row of one line of the scan result that holds the scheme's prefix.
void FillRow(std::string_view line, Scheme scheme, LinkRow& row) {
  const SchemeTraits& traits = TraitsOf(scheme);
  Link link = ParseLink(line);
  row[kTypeColumn] = traits.type;
  row[kExtensionColumn] = Extension(link.name, scheme);
  row[kNameColumn] = std::move(link.name);
  // Sizes of 2 GiB and more are common; they are read in 64 bits.
  row[kSizeColumn] = FormatSize(TextToInt64(link.size), 2, true);
  row[kHashColumn] = std::move(link.hash);
  row[kLinkColumn] = line;
}

// Calls visit with each line of one scheme's clean links (split at line
// breaks) that holds the prefix: the lines that make rows, so none for the
// rest of a link that ran on over a line break. Stops when visit returns
// false; false then.
template <typename Visit>
bool ForEachRowLine(std::string_view links, Scheme scheme, Visit visit) {
  const std::string_view prefix = TraitsOf(scheme).prefix;
  for (std::size_t at = 0; at < links.size();) {
    std::size_t line_end = FindIn(links, "\r\n", at, links.size());
    if (line_end == kNone) line_end = links.size();
    const std::string_view line = links.substr(at, line_end - at);
    at = line_end + 2;
    if (!line.starts_with(prefix) && FindIn(line, prefix, 0, line.size()) == kNone) continue;
    if (!visit(line)) return false;
  }
  return true;
}

// The number of rows of one scheme's clean links: counted before they are
// made, so that the rows are made where they stay.
std::size_t CountRows(std::string_view links, Scheme scheme) {
  std::size_t rows = 0;
  ForEachRowLine(links, scheme, [&rows](std::string_view) {
    ++rows;
    return true;
  });
  return rows;
}

// Makes the rows of one scheme's clean links and hands them to sink in
// batches. False when sink stopped.
bool SendRows(std::string_view links, Scheme scheme, std::size_t rows_per_batch,
              const RowBatchSink& sink) {
  std::size_t rows_left = CountRows(links, scheme);
  std::vector<LinkRow> batch;
  const bool sent = ForEachRowLine(links, scheme, [&](std::string_view line) {
    if (batch.empty()) batch.reserve(std::min(rows_per_batch, rows_left));
    FillRow(line, scheme, batch.emplace_back());
    --rows_left;
    return batch.size() < rows_per_batch || sink(std::exchange(batch, {}));
  });
  return sent && (batch.empty() || sink(std::move(batch)));
}

}  // namespace

bool IsEscaped(std::string_view text) {
  return FindText(text, "%3A") != -1 && FindText(text, "%7C") != -1;
}

namespace {

// DecodeEscaped of a text of its own: the first two steps are written over it.
Text DecodeOwnEscaped(Text text) {
  ReplaceTextInPlace(text, "%u", "\\u", true);
  PercentDecodeInPlace(text);
  UnescapeUnicodeInPlace(text);
  return text;
}

}  // namespace

Text DecodeEscaped(std::string_view text) { return DecodeOwnEscaped(Text(text)); }

namespace {

// Calls use with the scans of both schemes over input, which refer to input
// or to its decoded copy, alive for the call.
// own, when given, holds input and may be decoded over.
template <typename Use>
auto WithFoundLinks(std::string_view input, Text* own, Use use) {
  // The text is scanned with a line break after it, which gives the last link
  // of the box a terminator. Escaped text is decoded with the line break; any
  // other is scanned where it lies. Neither escape can end in the line break.
  const bool escaped = IsEscaped(input);
  Text decoded;
  if (escaped) {
    Text line;
    if (own != nullptr) {
      line = std::move(*own);
    } else {
      line.reserve(input.size() + 2);
      line.append(input);
    }
    line.append("\r\n");
    decoded = DecodeOwnEscaped(std::move(line));
  }
  const std::string_view text = escaped ? std::string_view(decoded) : input;
  // (A thread of its own for the qvod half, scan or rows, saved nothing on a
  // machine of two busy cores, or cost time: measured with bench/vs_rg.sh.)
  const FoundLinks bdhd = FindLinks(text, Scheme::kBdhd, !escaped);
  const FoundLinks qvod = FindLinks(text, Scheme::kQvod, !escaped);
  return use(bdhd, qvod);
}

}  // namespace

namespace {

bool WriteLinksInChunks(std::string_view input, Text* own, std::size_t chunk_bytes,
                        const CleanLinksSink& sink) {
  return WithFoundLinks(input, own, [&](const FoundLinks& bdhd, const FoundLinks& qvod) {
    Text chunk;
    chunk.reserve(std::min(chunk_bytes, bdhd.Size() + qvod.Size()));
    for (const FoundLinks* found : {&bdhd, &qvod}) {
      for (std::size_t i = 0; i < found->Count(); ++i) {
        found->AppendLink(i, chunk);
        if (chunk.size() >= chunk_bytes) {
          if (!sink(chunk)) return false;
          chunk.clear();
        }
      }
    }
    return chunk.empty() || sink(chunk);
  });
}

}  // namespace

bool WriteCleanLinks(std::string_view input, std::size_t chunk_bytes, const CleanLinksSink& sink) {
  return WriteLinksInChunks(input, nullptr, chunk_bytes, sink);
}

bool WriteCleanLinks(Text&& input, std::size_t chunk_bytes, const CleanLinksSink& sink) {
  const std::string_view view = input;
  return WriteLinksInChunks(view, &input, chunk_bytes, sink);
}

// The clean links of both schemes, written once into a text of their exact
// size. What the scans needed (a decoded copy, where the links lie) is gone
// by the time the rows are made.
namespace {

CleanLinks WriteFound(const FoundLinks& bdhd, const FoundLinks& qvod) {
  CleanLinks links;
  links.text.reserve(bdhd.Size() + qvod.Size());
  bdhd.AppendTo(links.text);
  links.qvod_from = links.text.size();
  qvod.AppendTo(links.text);
  return links;
}

}  // namespace

CleanLinks FindCleanLinks(std::string_view input) {
  return WithFoundLinks(input, nullptr, WriteFound);
}

CleanLinks FindCleanLinks(Text&& input) {
  const std::string_view view = input;
  return WithFoundLinks(view, &input, WriteFound);
}

bool SendLinkRows(const CleanLinks& links, std::size_t rows_per_batch, const RowBatchSink& sink) {
  const std::string_view written = links.text;
  return SendRows(written.substr(0, links.qvod_from), Scheme::kBdhd, rows_per_batch, sink) &&
         SendRows(written.substr(links.qvod_from), Scheme::kQvod, rows_per_batch, sink);
}

std::optional<Text> FilterLinks(std::string_view input, std::size_t rows_per_batch,
                                const RowBatchSink& sink) {
  CleanLinks links = FindCleanLinks(input);
  if (!SendLinkRows(links, rows_per_batch, sink)) return std::nullopt;
  return std::move(links.text);
}

FilterResult FilterLinks(std::string_view input) {
  FilterResult result;
  CleanLinks links = FindCleanLinks(input);
  result.clean_text = std::move(links.text);
  const std::string_view written = result.clean_text;
  const std::string_view bdhd = written.substr(0, links.qvod_from);
  const std::string_view qvod = written.substr(links.qvod_from);
  result.rows.reserve(CountRows(bdhd, Scheme::kBdhd) + CountRows(qvod, Scheme::kQvod));
  const auto make_rows = [&result](std::string_view links, Scheme scheme) {
    ForEachRowLine(links, scheme, [&result, scheme](std::string_view line) {
      FillRow(line, scheme, result.rows.emplace_back());
      return true;
    });
  };
  make_rows(bdhd, Scheme::kBdhd);
  make_rows(qvod, Scheme::kQvod);
  return result;
}

namespace {

// A row's link as one key: text holds no zero byte, so none can stand
// inside a cell.
std::string LinkKey(std::string_view hash, std::string_view size, std::string_view name) {
  std::string key;
  key.reserve(hash.size() + size.size() + name.size() + 2);
  key.append(hash).append(1, '\0').append(size).append(1, '\0');
  key.append(name);
  return key;
}

std::string LinkKey(const LinkRow& row) {
  return LinkKey(row[kHashColumn], row[kSizeColumn], row[kNameColumn]);
}

std::vector<LinkRow> RowsNotSeen(std::unordered_set<std::string>& seen,
                                 std::vector<LinkRow> arriving) {
  std::vector<LinkRow> added;
  for (LinkRow& row : arriving) {
    if (seen.insert(LinkKey(row)).second) added.push_back(std::move(row));
  }
  return added;
}

}  // namespace

std::vector<LinkRow> NewRows(const RowStore& listed, std::vector<LinkRow> arriving) {
  if (arriving.empty()) return arriving;
  std::unordered_set<std::string> seen;
  seen.reserve(static_cast<std::size_t>(listed.Size()) + arriving.size());
  for (int row = 0; row < listed.Size(); ++row) {
    seen.insert(LinkKey(listed.Cell(row, kHashColumn), listed.Cell(row, kSizeColumn),
                        listed.Cell(row, kNameColumn)));
  }
  return RowsNotSeen(seen, std::move(arriving));
}

}  // namespace linkmill
