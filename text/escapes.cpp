// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder of "\u" escapes: the replacement of one escape, the escapes
// that stand apart in one rewrite, and the passes of all of them in any other
// text (text/escape_passes.h tells how they run in linear time).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/codepage.h"
#include "text/cut.h"
#include "text/escape_passes.h"
#include "text/gbk.h"
#include "text/gbk_unicode.h"
#include "text/numbers.h"
#include "text/radix.h"
#include "text/search.h"

namespace linkmill {

namespace escape_passes {

// The last four bytes read as a hexadecimal code unit, or the unit 0 (the
// empty text) when they are not all hexadecimal digits. Four bytes below
// 0x80 are read here; others (full-width digits, a lead byte) go through the
// radix conversion that defines them.
Text ReplacementOf(std::string_view escape) {
  if (escape.size() == kEscapeLength) {
    const std::string_view digits = escape.substr(2);
    if (std::none_of(digits.begin(), digits.end(),
                     [](char c) { return IsLeadByte(static_cast<unsigned char>(c)); })) {
      std::int32_t unit = 0;
      for (char c : digits) {
        const int digit = HexValue(c);
        if (digit < 0) return Text();
        unit = unit * 16 + digit;
      }
      return CodeUnitToGbk(unit);
    }
  }
  return CodeUnitToGbk(TextToInt(ConvertRadix(TextRight(escape, 4), 16, 10)));
}

}  // namespace escape_passes

namespace {

using escape_passes::IsU;
using escape_passes::kEscapeLength;
using escape_passes::ReplacementOf;

// The output of all passes when the escapes stand apart: no other backslash
// byte within the five bytes before any of them, four digit bytes below 0x80,
// and no backslash in any replacement. (A backslash within an escape's own six
// bytes is then no escape of its own, since it would have a backslash close
// before it, and goes with them.) So no replacement can make, break or move
// another occurrence: it leaves every run of lead bytes as it was, and no
// backslash can join what follows it. Each escape text's first pass replaces
// exactly the escapes of the input that have its text, and every escape is
// replaced where it stands, in one rewrite; the escapes cut short by the end
// come last, as always. Nothing when some escape does not stand apart.
std::optional<Text> RewriteApart(std::string_view t) {
  Text out;
  out.reserve(t.size());
  std::vector<std::string_view> cut_short;
  CharacterStarts starts(t);
  std::size_t done = 0;
  // The backslashes are found one after the other, the one before kept: a
  // list of them all would cost more than the text where they are dense.
  std::size_t previous = std::string_view::npos;
  for (std::size_t q = t.find('\\'); q != std::string_view::npos;
       previous = q, q = t.find('\\', q + 1)) {
    if (q + 1 == t.size() || !IsU(ByteAt(t, q + 1)) || !starts.At(q)) continue;
    if (previous != std::string_view::npos && q - previous <= 5) return std::nullopt;
    if (t.size() - q < kEscapeLength) {
      cut_short.push_back(t.substr(q));
      continue;
    }
    const std::string_view escape = t.substr(q, kEscapeLength);
    if (std::any_of(escape.begin(), escape.end(),
                    [](char c) { return IsLeadByte(static_cast<unsigned char>(c)); })) {
      return std::nullopt;
    }
    const Text g = ReplacementOf(escape);
    if (g.find('\\') != Text::npos) return std::nullopt;
    out.append(t.substr(done, q - done));
    out += g;
    done = q + kEscapeLength;
  }
  out.append(t.substr(done));
  for (std::string_view escape : cut_short) {
    out = ReplaceText(out, escape, ReplacementOf(escape), false);
  }
  return out;
}

// The code unit of the four ASCII hexadecimal digits at d, or -1.
std::int32_t UnitOfDigits(std::string_view d) {
  std::int32_t unit = 0;
  for (char c : d) {
    const int digit = HexValue(c);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// A character outside the basic plane is written in escaped text as the two
// escapes of its surrogate pair, which alone stand for nothing. Each such
// pair, at a character start and with digits below 0x80, becomes the
// character's four-byte form before the escapes run their passes.
void JoinSurrogatePairs(Text& t) {
  constexpr std::size_t kPairLength = 2 * kEscapeLength;
  Text out;
  std::size_t done = 0;
  CharacterStarts starts(t);
  for (std::size_t q = t.find('\\'); q != Text::npos && t.size() - q >= kPairLength;
       q = t.find('\\', q + 1)) {
    if (!IsU(ByteAt(t, q + 1)) || !starts.At(q)) continue;
    const std::string_view pair = std::string_view(t).substr(q, kPairLength);
    if (pair[6] != '\\' || !IsU(static_cast<unsigned char>(pair[7]))) continue;
    const std::int32_t high = UnitOfDigits(pair.substr(2, 4));
    const std::int32_t low = UnitOfDigits(pair.substr(8, 4));
    if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) continue;
    if (out.empty()) out.reserve(t.size());
    out.append(t, done, q - done);
    char form[4];
    const std::uint32_t code_point = 0x10000 + ((high - 0xD800u) << 10 | (low - 0xDC00u));
    out.append(form, PutCharacterAsGbk(code_point, form));
    done = q + kPairLength;
    q = done - 1;
  }
  if (done == 0) return;
  out.append(t, done);
  t = std::move(out);
}

}  // namespace

// The escapes are taken from t, one after the other, and each replaces every
// occurrence of its own text (letter case aside) in the output so far.
Text UnescapeUnicode(std::string_view t) {
  Text out(t);
  UnescapeUnicodeInPlace(out);
  return out;
}

void UnescapeUnicodeInPlace(Text& t) {
  if (t.find('\\') == Text::npos) return;
  JoinSurrogatePairs(t);
  if (std::optional<Text> rewritten = RewriteApart(t)) {
    t = std::move(*rewritten);
    return;
  }
  t = escape_passes::RunPasses(std::move(t));
}

}  // namespace linkmill
