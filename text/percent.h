// SPDX-License-Identifier: GPL-3.0-or-later
// The one decoder (and encoder) of %XX escapes, for links taken from pages, links on the
// command line and the lookup services' requests alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkmill {

// What becomes of a "%" that is not followed by two hexadecimal digits.
enum class StrayPercent {
  kKeep,    // it stays as it is, and so do the bytes after it
  kRefuse,  // the whole decoding fails
};

// Every "%XX" (digits in either case) to its byte; every other byte as it is,
// "+" included (this is no form decoding). An escape of the zero byte stands
// for nothing and is dropped, so the only zero bytes of the result are those
// of s itself. Nothing only for a stray "%" under StrayPercent::kRefuse.
std::optional<std::string> DecodePercent(std::string_view s, StrayPercent stray);

// The same, written over s (the result is never longer): false only for a
// stray "%" under StrayPercent::kRefuse, s then decoded up to it.
bool DecodePercentInPlace(std::string& s, StrayPercent stray);

// Bytes a URL may not carry raw: space, control bytes, bytes from 0x80 up and
// the printable characters outside the URL-safe set. "%" is not among them.
bool UnsafeInUrl(unsigned char c);

// The other way: every byte for which escaped(byte) holds as "%XX", digits
// in upper case; every other byte as it is.
std::string EncodePercent(std::string_view s, bool (*escaped)(unsigned char));

}  // namespace linkmill
