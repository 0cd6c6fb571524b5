// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>

#include "text/cut.h"
#include "text/folding.h"
#include "text/gbk.h"
#include "text/gbk_unicode.h"
#include "text/percent.h"

namespace linkmill {

namespace {

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// An ill-formed part of UTF-8 reaches emit as this value: U+FFFD in UTF-16,
// "?" in GBK (no character has a form there), and told apart from a U+FFFD
// that the text holds.
constexpr std::uint32_t kIllFormed = 0x40000000;

// Raw GBK characters kept by the reading of percent-decoded text reach emit
// as this flag with the lead byte and the second byte below it.
constexpr std::uint32_t kGbkPair = 0x80000000;

// The shape of a four-byte form (text/gbk_unicode.h), whether or not it
// stands for a character: never well-formed UTF-8, since a digit follows its
// first byte.
bool IsFourByteFormShape(const unsigned char* b) {
  const auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
  const auto digit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
  return lead(b[0]) && digit(b[1]) && lead(b[2]) && digit(b[3]);
}

// The shape of a two-byte GBK character, whether or not the code page assigns it.
bool IsGbkPairShape(unsigned char lead, unsigned char second) {
  return lead >= 0x81 && lead <= 0xFE &&
         ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE));
}

// Calls emit with the code point of every character of the n bytes at b, in
// order, and the number of bytes read up to the end of that character, until
// emit returns false. Each maximal ill-formed part (a sequence that starts
// well but breaks off, or a byte that can start nothing) gives one U+FFFD;
// the byte that broke a sequence off is read again as a start. With
// keep_gbk, an ill-formed part whose first byte makes a GBK character with
// the byte after it gives those two bytes instead (kGbkPair), and one that
// begins the four-byte form of a character GBK lacks gives its four bytes
// (as two kGbkPair halves); the reading goes on behind them. emit is called only once the bytes it
// stands for have been read, so it may write over them.
template <typename Emit>
void DecodeUtf8(const unsigned char* b, std::size_t n, bool keep_gbk, Emit emit) {
  std::size_t i = 0;
  while (i < n) {
    const std::size_t start = i;
    const unsigned char c = b[i++];
    std::uint32_t code_point = c;
    bool ill_formed = false;
    int needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      needed = 1;
      code_point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      needed = 2;
      code_point = c & 0x0F;
      if (c == 0xE0) lower = 0xA0;  // no overlong forms
      if (c == 0xED) upper = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      needed = 3;
      code_point = c & 0x07;
      if (c == 0xF0) lower = 0x90;  // no overlong forms
      if (c == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else if (c >= 0x80) {
      ill_formed = true;
    }
    for (; needed > 0; --needed) {
      if (i == n || b[i] < lower || b[i] > upper) {
        ill_formed = true;
        break;
      }
      code_point = code_point << 6 | (b[i++] & 0x3F);
      lower = 0x80;
      upper = 0xBF;
    }
    if (ill_formed) {
      if (keep_gbk && n - start >= 4 && IsFourByteFormShape(b + start)) {
        // Kept as its two halves, each with the shape of a pair.
        if (!emit(kGbkPair | c << 8 | b[start + 1], start + 2)) return;
        code_point = kGbkPair | b[start + 2] << 8 | b[start + 3];
        i = start + 4;
      } else if (keep_gbk && start + 1 < n && IsGbkPairShape(c, b[start + 1])) {
        code_point = kGbkPair | c << 8 | b[start + 1];
        i = start + 2;
      } else {
        code_point = kIllFormed;
      }
    }
    if (!emit(code_point, i)) return;
  }
}

unsigned char* PutUnit(unsigned char* at, std::uint32_t unit) {
  at[0] = static_cast<unsigned char>(unit & 0xFF);
  at[1] = static_cast<unsigned char>(unit >> 8);
  return at + 2;
}

// Writes the form of one code point in GBK text (its GBK form, else its
// GB18030 form), "?" for a character without either, or the two bytes of a
// kept GBK character. Four bytes at most.
char* PutGbk(char* at, std::uint32_t code_point) {
  if ((code_point & kGbkPair) != 0) {
    *at++ = static_cast<char>(code_point >> 8 & 0xFF);
    *at++ = static_cast<char>(code_point & 0xFF);
    return at;
  }
  const std::size_t put = PutCharacterAsGbk(code_point, at);
  if (put == 0) *at++ = '?';
  return at + put;
}

// How one pass of the conversion over UTF-8 bytes ended.
struct Converted {
  char* end;         // of the output
  std::size_t read;  // bytes of input converted
  bool ended;        // at a zero byte, or at the end of the input
};

// The n UTF-8 bytes at b converted to GBK into out, which may lie at or
// before b, for as long as each character's output ends no later than the
// input read so far, so that out may be b itself: a character GBK lacks takes
// four bytes, more than the two or three of its UTF-8 form, and stops the
// pass before it is written unless the characters before it left room.
// Counts in without_form the well-formed characters that became "?".
Converted Utf8IntoGbkBehind(const unsigned char* b, std::size_t n, bool keep_gbk, char* out,
                            std::size_t& without_form) {
  const auto* const in = reinterpret_cast<const char*>(b);
  const GbkFormTable& gbk = GbkForms();
  Converted result{out, 0, true};
  DecodeUtf8(b, n, keep_gbk, [&](std::uint32_t code_point, std::size_t read) {
    if (code_point == 0) return false;
    // A character of GBK takes no more bytes than its UTF-8: written at once.
    if (code_point < 0x10000 && gbk[code_point] != 0) {
      const std::uint16_t code = gbk[code_point];
      if (code < 0x80) {
        *result.end++ = static_cast<char>(code);
      } else {
        *result.end++ = static_cast<char>(code >> 8);
        *result.end++ = static_cast<char>(code & 0xFF);
      }
      result.read = read;
      return true;
    }
    char form[4];
    const std::size_t size = static_cast<std::size_t>(PutGbk(form, code_point) - form);
    if (result.end + size > in + read) {
      result.ended = false;
      return false;
    }
    if (size == 1 && form[0] == '?' && code_point != '?' && code_point != kIllFormed) {
      ++without_form;
    }
    std::copy(form, form + size, result.end);
    result.end += size;
    result.read = read;
    return true;
  });
  return result;
}

// The most that the GBK output of the n UTF-8 bytes at b runs ahead of the
// input, measured at the end of each character: the room a conversion over
// them needs before them.
std::size_t MostAhead(const unsigned char* b, std::size_t n, bool keep_gbk) {
  std::size_t written = 0;
  std::size_t most = 0;
  DecodeUtf8(b, n, keep_gbk, [&](std::uint32_t code_point, std::size_t read) {
    if (code_point == 0) return false;
    char form[4];
    written += static_cast<std::size_t>(PutGbk(form, code_point) - form);
    if (written > read) most = std::max(most, written - read);
    return true;
  });
  return most;
}

// The n UTF-8 bytes at data converted to GBK over them. Text that GBK holds
// whole never takes more bytes than its UTF-8, and converts where it lies;
// from the first character that would overtake the input, the rest of the
// input moves up by the room its conversion needs, after grow made the buffer
// that long. Returns the GBK text's length.
std::size_t ConvertOver(char* data, std::size_t n, bool keep_gbk,
                        const std::function<char*(std::size_t)>& grow, std::size_t& without_form) {
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  const Converted first = Utf8IntoGbkBehind(bytes, n, keep_gbk, data, without_form);
  const auto written = static_cast<std::size_t>(first.end - data);
  if (first.ended) return written;
  const std::size_t rest = n - first.read;
  const std::size_t at = written + MostAhead(bytes + first.read, rest, keep_gbk);
  data = grow(std::max(n, at + rest));
  bytes = reinterpret_cast<unsigned char*>(data);
  std::memmove(data + at, data + first.read, rest);
  return static_cast<std::size_t>(
      Utf8IntoGbkBehind(bytes + at, rest, keep_gbk, data + written, without_form).end - data);
}

}  // namespace

ByteBuffer Utf8ToWide(const ByteBuffer& b) {
  // No character takes more UTF-16 bytes than twice its UTF-8 bytes.
  ByteBuffer out(2 * b.size());
  unsigned char* at = out.data();
  DecodeUtf8(b.data(), b.size(), false, [&at](std::uint32_t code_point, std::size_t) {
    if (code_point == kIllFormed) code_point = kReplacementCharacter;
    if (code_point < 0x10000) {
      at = PutUnit(at, code_point);
    } else {
      at = PutUnit(at, 0xD800 | (code_point - 0x10000) >> 10);
      at = PutUnit(at, 0xDC00 | (code_point & 0x3FF));
    }
    return true;
  });
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

// A character GBK lacks takes its GB18030 form, a surrogate pair included; a
// lone surrogate is no character and is left out. The unit 0 ends the text,
// as a zero byte ends any text read from a buffer. A base character and a
// combining mark are converted one by one, never composed.
Text WideToGbk(const ByteBuffer& u) {
  const std::size_t units = u.size() / 2;
  // Two bytes a unit, as GBK needs; a unit of the basic plane that takes four
  // bytes makes room for four a unit from there on, once.
  Text out(2 * units, '\0');
  char* at = out.data();
  bool grown = false;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = u[2 * i] | u[2 * i + 1] << 8;
    if (unit == 0) {
      break;
    }
    if (IsHighSurrogate(unit)) {
      if (i + 1 < units && IsLowSurrogate(u[2 * i + 2] | u[2 * i + 3] << 8)) {
        const std::uint32_t low = u[2 * i + 2] | u[2 * i + 3] << 8;
        at = PutGbk(at, 0x10000 + ((unit - 0xD800) << 10 | (low - 0xDC00)));
        ++i;
      }
      continue;
    }
    if (IsLowSurrogate(unit)) continue;
    if (!grown && unit >= 0x80 && GbkForms()[unit] == 0) {
      const auto used = static_cast<std::size_t>(at - out.data());
      out.resize(out.size() + 2 * (units - i));
      at = out.data() + used;
      grown = true;
    }
    at = PutGbk(at, unit);
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

// The same as WideToGbk (Utf8ToWide (b)), without the UTF-16 text between.
Text Utf8ToGbk(const ByteBuffer& b) {
  Text out(b.begin(), b.end());
  Utf8ToGbkInPlace(out);
  return out;
}

ByteBuffer CharsetToWide(const ByteBuffer& b, const char* charset) {
  iconv_t cd = iconv_open("UTF-16LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // A unit of UTF-16 input is two bytes; what cannot be read is skipped by
  // one unit. Other sets skip one byte and read on from the next.
  const std::size_t unit = std::string_view(charset).starts_with("UTF-16") ? 2 : 1;
  // Two units a byte is enough for every set but a few characters that
  // iconv writes as two code points; the loop makes room for them.
  ByteBuffer out(4 * b.size() + 4);
  auto* in = reinterpret_cast<char*>(const_cast<unsigned char*>(b.data()));
  std::size_t in_left = b.size();
  std::size_t used = 0;
  while (in_left > 0) {
    auto* at = reinterpret_cast<char*>(out.data() + used);
    std::size_t out_left = out.size() - used;
    const std::size_t done = iconv(cd, &in, &in_left, &at, &out_left);
    used = out.size() - out_left;
    if (done != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (out.size() - used < 2) out.resize(out.size() * 2);
    PutUnit(out.data() + used, kReplacementCharacter);
    used += 2;
    // EINVAL: the input ends inside a character; EILSEQ: it holds no character here.
    const std::size_t skip = errno == EINVAL ? in_left : std::min(unit, in_left);
    in += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

std::size_t Utf8ToGbkInPlace(char* bytes, std::size_t n,
                             const std::function<char*(std::size_t)>& grow,
                             std::size_t* without_form) {
  std::size_t count = 0;
  const std::size_t size = ConvertOver(bytes, n, false, grow, count);
  if (without_form != nullptr) *without_form = count;
  return size;
}

// Malformed escapes ("%" not followed by two hexadecimal digits) are kept as
// they are, so a stray "%" in a text does not swallow the bytes after it.
// Pages whose links are escaped often hold plain GBK text elsewhere: a GBK
// character that cannot be read as UTF-8 is kept as it is instead of
// becoming "?". The decoded bytes are converted where they lie.
Text PercentDecode(std::string_view t) {
  Text out(t);
  PercentDecodeInPlace(out);
  return out;
}

// The escapes are decoded, and the result converted, over the text itself.
void PercentDecodeInPlace(Text& t) {
  DecodePercentInPlace(t, StrayPercent::kKeep);
  std::size_t without_form = 0;
  t.resize(ConvertOver(
      t.data(), t.size(), true,
      [&t](std::size_t size) {
        if (t.size() < size) t.resize(size);
        return t.data();
      },
      without_form));
}

Text CodeUnitToGbk(std::int32_t v) {
  const auto unit = static_cast<std::uint16_t>(v);
  const std::uint16_t code = GbkForms()[unit];
  if (code == 0) {
    // A character GBK lacks, in its GB18030 form; a surrogate is none.
    char form[4];
    return Text(form, PutCharacterAsGbk(unit, form));
  }
  // The form is written over two spaces, so a one-byte form keeps a trailing
  // space that TrimEnd takes away again, together with a lone space or an
  // ideographic space.
  Text buffer = BlankText(2);
  if (code < 0x80) {
    buffer[0] = static_cast<char>(code);
  } else {
    buffer[0] = static_cast<char>(code >> 8);
    buffer[1] = static_cast<char>(code & 0xFF);
  }
  return TrimEnd(buffer);
}

}  // namespace linkmill
