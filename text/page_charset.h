// SPDX-License-Identifier: GPL-3.0-or-later
// The character set of a fetched page or script, decided as browsers decide
// it, and its text in GBK. Encodings go by their WHATWG names ("UTF-8",
// "GBK", "Big5" ...); the empty name is "none declared".
#pragma once

#include <string_view>

#include "text/types.h"

namespace linkmill {

inline constexpr std::string_view kGbkEncoding = "GBK";

// The encoding a label names ("utf8", "x-gbk", "latin1" ...), ASCII case and
// surrounding white space ignored; empty for a label we do not know.
std::string_view EncodingForLabel(std::string_view label);

// The encoding of a byte order mark at the start of body (UTF-8, UTF-16LE or
// UTF-16BE); empty when there is none.
std::string_view EncodingOfBom(const ByteBuffer& body);

// The encoding the charset parameter of a Content-Type value names; empty
// when it names none we know.
std::string_view EncodingOfContentType(std::string_view content_type);

// The encoding a <meta charset> or <meta http-equiv="Content-Type"
// content="...charset=..."> within the first 1024 bytes declares, read as the
// browsers' prescan reads markup (comments and other tags' attributes are
// passed over); empty when none does. A page that declares UTF-16 this way is
// read as UTF-8, since its meta could not be read were it UTF-16.
std::string_view EncodingOfMeta(const ByteBuffer& body);

// A page: its byte order mark, else its Content-Type's charset, else its
// meta, else GBK.
std::string_view PageEncoding(const ByteBuffer& body, std::string_view content_type);

// A script: its byte order mark, else its Content-Type's charset, else the
// encoding of the page that loads it.
std::string_view ScriptEncoding(const ByteBuffer& body, std::string_view content_type,
                                std::string_view page_encoding);

// The body as GBK text up to its first zero character, a byte order mark
// left out. A body in GBK or gb18030 (or in no encoding we know) is its
// bytes as they are, like any text read from a buffer; other encodings are
// converted, a character GBK lacks becoming "?".
Text BodyAsGbk(const ByteBuffer& body, std::string_view encoding);

}  // namespace linkmill
