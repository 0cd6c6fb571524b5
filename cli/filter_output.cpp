// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/filter_output.h"

#include "cli/output.h"
#include "links/filter.h"

namespace linkmill {

namespace {

// Big enough that the writes are few, small beside a big paste.
constexpr std::size_t kChunkBytes = 256 << 10;

}  // namespace

bool WriteFilteredText(std::string_view input, const Options& options, std::FILE* out,
                       bool& found) {
  found = false;
  // Each chunk ends with a line break, whose bytes neither conversion joins
  // with what follows (a CR LF is turned into LF whole; no GBK character has
  // a second byte below 0x40), so each chunk converts alone as it would
  // within the whole text.
  return WriteCleanLinks(input, kChunkBytes, [&](std::string_view chunk) {
    found = true;
    if (options.crlf) return WriteInEncoding(chunk, options.encoding, out);
    return WriteInEncoding(WithLfLineEnds(chunk), options.encoding, out);
  });
}

}  // namespace linkmill
