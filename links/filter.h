// Picking every link out of the input box's text: the rows of the link list
// and the clean text the input box is left with. No network, no controls.
#pragma once

#include <string_view>
#include <vector>

#include "links/link.h"
#include "text/types.h"

namespace linkmill {

struct FilterResult {
  // bdhd rows first, then qvod rows, each in the order of the text; the
  // serial cell is left empty, since a row's number is its place in the list.
  std::vector<LinkRow> rows;
  // The clean links, bdhd ones first, each followed by "\r\n".
  Text clean_text;
};

// input is the whole text of the input box.
FilterResult FilterLinks(std::string_view input);

// Text from a web page often arrives with its colon and bars percent-escaped
// and with "%uXXXX" escapes of UTF-16 code units: such text (holding both
// "%3A" and "%7C") is decoded; any other is returned as it is.
Text DecodeWhenEscaped(Text text);

}  // namespace linkmill
