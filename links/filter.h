// SPDX-License-Identifier: GPL-3.0-or-later
// Picking every link out of the input box's text: the rows of the link list
// and the clean text the input box is left with. No network, no controls.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "links/link.h"
#include "links/row_store.h"
#include "text/types.h"

namespace linkmill {

// Receives each batch of rows as soon as it is made; returns false to stop
// the filter there.
using RowBatchSink = std::function<bool(std::vector<LinkRow> batch)>;

// Picks the links out of input, the whole text of the input box. Hands their
// rows to sink in batches of at most rows_per_batch (at least 1): bdhd rows
// first, then qvod rows, each in the order of the text, the serial cell left
// empty, since a row's number is its place in the list. Returns the clean
// links, bdhd ones first, each followed by "\r\n"; nothing when sink stopped.
std::optional<Text> FilterLinks(std::string_view input, std::size_t rows_per_batch,
                                const RowBatchSink& sink);

// The clean links FilterLinks returns, bdhd ones first, and where the qvod
// links begin in them: what its rows are made of.
struct CleanLinks {
  Text text;
  std::size_t qvod_from = 0;
};
CleanLinks FindCleanLinks(std::string_view input);
// The same for an input of its own, which escaped text is decoded over; it
// may be left empty.
CleanLinks FindCleanLinks(Text&& input);

// Makes the rows of links and hands them to sink in batches, as FilterLinks
// does. False when sink stopped.
bool SendLinkRows(const CleanLinks& links, std::size_t rows_per_batch, const RowBatchSink& sink);

// The same, the rows gathered in one list.
struct FilterResult {
  std::vector<LinkRow> rows;
  Text clean_text;
};
FilterResult FilterLinks(std::string_view input);

// The rows of arriving that listed does not hold yet (SameLink), each once,
// in their order: what a hand-over adds to a list that already has rows.
std::vector<LinkRow> NewRows(const RowStore& listed, std::vector<LinkRow> arriving);

// Receives the clean links a chunk at a time; returns false to stop there.
using CleanLinksSink = std::function<bool(std::string_view chunk)>;

// The clean links FilterLinks gives, handed to sink in chunks of whole links,
// each chunk at least chunk_bytes long but the last, so that a caller that
// only passes them on never holds them whole. A chunk ends with the "\r\n"
// of its last link. Every link begins with its scheme's prefix, so the first
// line of each scheme's links makes a row: FilterLinks lists rows exactly
// when there is a chunk. False when sink stopped.
bool WriteCleanLinks(std::string_view input, std::size_t chunk_bytes, const CleanLinksSink& sink);
// The same for an input of its own, which escaped text is decoded over; it
// may be left empty.
bool WriteCleanLinks(Text&& input, std::size_t chunk_bytes, const CleanLinksSink& sink);

// Text from a web page often arrives with its colon and bars percent-escaped
// and with "%uXXXX" escapes of UTF-16 code units; such text holds both "%3A"
// and "%7C" (capitals, as written by the pages' scripts).
bool IsEscaped(std::string_view text);

// Its decoding: every "%u" becomes "\u", then the %XX escapes and then the
// "\u" escapes are decoded.
Text DecodeEscaped(std::string_view text);

}  // namespace linkmill
