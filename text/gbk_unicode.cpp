// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/gbk_unicode.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace linkmill {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + byte 0x80..0xFF

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsEscape(char16_t unit) { return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF; }

// Both directions of code page 936, built once from iconv. A code that two
// byte sequences share goes to the first of them only; the other sequence is
// then treated as bytes that start no character, so that every text reads
// back to the bytes it came from.
struct GbkTables {
  std::array<char16_t, 0x10000> decode_pair{};  // lead << 8 | trail -> unit, 0 = none
  std::array<std::uint16_t, 0x10000> encode{};  // unit -> its two bytes, 0 = none
};

// The one UTF-16 code unit that bytes convert to, or 0.
char16_t ConvertOne(iconv_t cd, const char* bytes, std::size_t length) {
  char in[2] = {bytes[0], length > 1 ? bytes[1] : '\0'};
  char16_t out[4] = {};
  char* in_pos = in;
  auto* out_pos = reinterpret_cast<char*>(out);
  std::size_t in_left = length;
  std::size_t out_left = sizeof(out);
  const std::size_t done = iconv(cd, &in_pos, &in_left, &out_pos, &out_left);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  if (done == static_cast<std::size_t>(-1) || in_left != 0 || sizeof(out) - out_left != 2) return 0;
  const char16_t unit = out[0];
  if (unit < 0x80 || (unit >= 0xD800 && unit <= 0xDFFF)) return 0;
  return unit;
}

std::unique_ptr<GbkTables> BuildTables() {
  auto tables = std::make_unique<GbkTables>();
  iconv_t cd = iconv_open("UTF-16LE", "CP936");
  if (cd == reinterpret_cast<iconv_t>(-1)) return tables;  // every byte above 0x7F escapes
  // Code page 936 also reads the single byte 0x80 as the euro sign; GBK
  // text cannot hold it (see GbkForms), so it is left out here.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const char16_t unit = ConvertOne(cd, bytes, 2);
      if (unit == 0 || tables->encode[unit] != 0) continue;
      const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
      tables->decode_pair[code] = unit;
      tables->encode[unit] = code;
    }
  }
  iconv_close(cd);
  return tables;
}

const GbkTables& Tables() {
  static const std::unique_ptr<GbkTables> tables = BuildTables();
  return *tables;
}

// GB18030's four-byte codes, b1 0x81..0xFE, b2 0x30..0x39, b3 0x81..0xFE, b4
// 0x30..0x39, counted in order from 81 30 81 30. Those below 39420 stand for
// characters of the basic plane, by a table; from 189000 (90 30 81 30) on
// they stand for U+10000 and the planes above, one after the other.
constexpr std::uint32_t kBmpFourByteCodes = 39420;
constexpr std::uint32_t kFirstSupplementaryCode = 189000;

bool IsDigitByte(unsigned char b) { return b >= 0x30 && b <= 0x39; }
bool IsFourByteLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

std::uint32_t PackFourBytes(std::uint32_t index) {
  const std::uint32_t b4 = 0x30 + index % 10;
  index /= 10;
  const std::uint32_t b3 = 0x81 + index % 126;
  index /= 126;
  const std::uint32_t b2 = 0x30 + index % 10;
  const std::uint32_t b1 = 0x81 + index / 10;
  return b1 << 24 | b2 << 16 | b3 << 8 | b4;
}

// The forms of the characters that code page 936 lacks, as GB18030 codes
// them: four bytes for most, two bytes for the euro sign and a dozen others
// (A2 E3, A6 D9 ...). Those that GB18030 writes in two bytes otherwise (the
// private use characters of the user-defined rows, and a few radicals and
// vertical forms whose second byte is below 0x80) and U+FFFD, which stands
// for what could not be read ("?" in GBK text), keep none. Built on first need, so that text that
// GBK holds whole never pays for it.
struct Gb18030Tables {
  // unit -> its bytes, big-endian: a value above 0xFFFF is four bytes, any
  // other nonzero value two; 0 for a unit that code page 936 holds, or none.
  std::array<std::uint32_t, 0x10000> encode{};
  std::array<char16_t, kBmpFourByteCodes> decode_four{};  // code index -> unit, 0 = none
  std::array<char16_t, 0x10000> decode_pair{};            // lead << 8 | trail -> unit, 0 = none
};

std::unique_ptr<Gb18030Tables> BuildGb18030Tables() {
  auto tables = std::make_unique<Gb18030Tables>();
  const GbkTables& gbk = Tables();
  std::u16string units;
  for (std::uint32_t unit = 0x80; unit < 0x10000; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    if (gbk.encode[unit] > 0xFF) continue;
    if (unit == 0xFFFD) continue;
    units.push_back(static_cast<char16_t>(unit));
  }
  iconv_t cd = iconv_open("GB18030", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return tables;
  // One conversion for all units; a unit without a code stops it and is
  // stepped over.
  std::string out(units.size() * 4, '\0');
  std::size_t done = 0;  // units converted or stepped over
  while (done < units.size()) {
    char* in = reinterpret_cast<char*>(units.data() + done);
    std::size_t in_left = (units.size() - done) * 2;
    char* at = out.data();
    std::size_t out_left = out.size();
    iconv(cd, &in, &in_left, &at, &out_left);
    const std::size_t stopped = units.size() - in_left / 2;
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
    std::size_t i = 0;
    for (std::size_t k = done; k < stopped; ++k) {
      const char16_t unit = units[k];
      if (i + 1 < out.size() && IsDigitByte(bytes[i + 1])) {
        const std::uint32_t index = ((bytes[i] - 0x81u) * 10 + (bytes[i + 1] - 0x30u)) * 1260 +
                                    (bytes[i + 2] - 0x81u) * 10 + (bytes[i + 3] - 0x30u);
        if (index < kBmpFourByteCodes && tables->decode_four[index] == 0) {
          tables->decode_four[index] = unit;
          tables->encode[unit] = PackFourBytes(index);
        }
        i += 4;
      } else {
        const auto code = static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        // A pair that code page 936 reads as another character keeps that
        // one. A second byte below 0x80 would take an ASCII byte (a bar, a
        // digit) into a character where code page 936 sees none; such a
        // character keeps no form. Nor do the private use characters of the
        // user-defined rows: their bytes stay bytes that start no character,
        // as they always were here.
        const bool private_use = unit >= 0xE000 && unit <= 0xF8FF;
        if (bytes[i + 1] >= 0x80 && !private_use && gbk.decode_pair[code] == 0 &&
            tables->decode_pair[code] == 0) {
          tables->decode_pair[code] = unit;
          tables->encode[unit] = code;
        }
        i += 2;
      }
    }
    done = stopped + (in_left > 0 ? 1 : 0);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return tables;
}

const Gb18030Tables& Gb18030() {
  static const std::unique_ptr<Gb18030Tables> tables = BuildGb18030Tables();
  return *tables;
}

// The four-byte form at b, n bytes there, read as one character: its code
// point, or 0 when the bytes are no such form or stand for no character.
std::uint32_t FourByteCharacter(const unsigned char* b, std::size_t n) {
  if (n < 4 || !IsFourByteLead(b[0]) || !IsDigitByte(b[1]) || !IsFourByteLead(b[2]) ||
      !IsDigitByte(b[3])) {
    return 0;
  }
  const std::uint32_t index =
      ((b[0] - 0x81u) * 10 + (b[1] - 0x30u)) * 1260 + (b[2] - 0x81u) * 10 + (b[3] - 0x30u);
  if (index < kBmpFourByteCodes) return Gb18030().decode_four[index];
  if (index < kFirstSupplementaryCode) return 0;
  const std::uint32_t code_point = 0x10000 + (index - kFirstSupplementaryCode);
  return code_point <= 0x10FFFF ? code_point : 0;
}

}  // namespace

std::size_t PutCharacterAsGbk(std::uint32_t code_point, char* out) {
  if (code_point == 0 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return 0;
  }
  std::uint32_t form = 0;
  if (code_point < 0x10000) {
    const std::uint16_t code = GbkForms()[code_point];
    if (code != 0) {
      if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
      }
      out[0] = static_cast<char>(code >> 8);
      out[1] = static_cast<char>(code & 0xFF);
      return 2;
    }
    form = Gb18030().encode[code_point];
    if (form == 0) return 0;
  } else {
    form = PackFourBytes(kFirstSupplementaryCode + (code_point - 0x10000));
  }
  if (form <= 0xFFFF) {
    out[0] = static_cast<char>(form >> 8);
    out[1] = static_cast<char>(form & 0xFF);
    return 2;
  }
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(form >> (24 - 8 * i));
  return 4;
}

std::size_t FourByteFormLength(std::string_view bytes) {
  return FourByteCharacter(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 0
             ? 4
             : 0;
}

const GbkFormTable& GbkForms() {
  static const GbkFormTable forms = [] {
    GbkFormTable table{};
    const auto& encode = Tables().encode;
    for (std::uint32_t unit = 1; unit < 0x10000; ++unit) {
      if (unit < 0x80) {
        table[unit] = static_cast<std::uint16_t>(unit);
      } else if (encode[unit] > 0xFF) {
        table[unit] = encode[unit];
      }
    }
    return table;
  }();
  return forms;
}

std::size_t GbkToUtf16(std::string_view gbk, char16_t* out) {
  const GbkTables& tables = Tables();
  const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t size = gbk.size();
  char16_t* const first = out;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char byte = bytes[i];
    if (byte < 0x80) {
      *out++ = byte;
      ++i;
      continue;
    }
    if (i + 1 < size) {
      const unsigned char second = bytes[i + 1];
      char16_t unit = tables.decode_pair[byte << 8 | second];
      if (unit != 0) {
        *out++ = unit;
        i += 2;
        continue;
      }
      // A character that GBK lacks, in the form GB18030 gives it.
      if (IsDigitByte(second)) {
        if (const std::uint32_t c = FourByteCharacter(bytes + i, size - i); c != 0) {
          if (c < 0x10000) {
            *out++ = static_cast<char16_t>(c);
          } else {
            *out++ = static_cast<char16_t>(0xD800 | (c - 0x10000) >> 10);
            *out++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
          }
          i += 4;
          continue;
        }
      } else if (unit = Gb18030().decode_pair[byte << 8 | second]; unit != 0) {
        *out++ = unit;
        i += 2;
        continue;
      }
    }
    // A byte of its own above 0x7F: code page 936 reads 0x80 as the euro
    // sign, but GBK text takes it for a lead byte, and GB18030's euro sign is
    // A2 E3; so it shows as the byte it is, as every other one does.
    *out++ = static_cast<char16_t>(kEscapeBase + byte);
    ++i;
  }
  return static_cast<std::size_t>(out - first);
}

std::u16string GbkToUtf16(std::string_view gbk) {
  // Never more units than bytes.
  std::u16string result(gbk.size(), u'\0');
  result.resize(GbkToUtf16(gbk, result.data()));
  return result;
}

void AppendUtf16AsGbk(std::u16string_view text, Text& out) {
  const GbkTables& tables = Tables();
  // Two bytes a unit, written through a pointer and trimmed after: a
  // character GBK lacks takes four bytes, two a unit for a surrogate pair, so
  // only a unit of the basic plane in four bytes needs more room, once at
  // most, for all units after it.
  const std::size_t start = out.size();
  out.resize(start + text.size() * 2);
  char* o = out.data() + start;
  const std::size_t size = text.size();
  bool grown = false;
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      if (unit != 0) *o++ = static_cast<char>(unit);
    } else if (IsHighSurrogate(unit) && i + 1 < size && IsLowSurrogate(text[i + 1])) {
      const std::uint32_t c = 0x10000 + ((unit - 0xD800u) << 10 | (text[i + 1] - 0xDC00u));
      o += PutCharacterAsGbk(c, o);
      ++i;
    } else if (IsEscape(unit)) {
      *o++ = static_cast<char>(unit - kEscapeBase);
    } else if (const std::uint16_t code = tables.encode[unit]; code > 0xFF) {
      *o++ = static_cast<char>(code >> 8);
      *o++ = static_cast<char>(code & 0xFF);
    } else {
      if (!grown) {
        const auto used = static_cast<std::size_t>(o - out.data());
        out.resize(out.size() + 2 * (size - i));
        o = out.data() + used;
        grown = true;
      }
      const std::size_t put = PutCharacterAsGbk(unit, o);
      if (put == 0) *o++ = '?';
      o += put;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

Text Utf16ToGbk(std::u16string_view text) {
  Text result;
  AppendUtf16AsGbk(text, result);
  return result;
}

bool IsGbkPair(unsigned char lead, unsigned char second) {
  const auto code = static_cast<std::uint16_t>(lead << 8 | second);
  return Tables().decode_pair[code] != 0 || (second >= 0x80 && Gb18030().decode_pair[code] != 0);
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  const std::u16string units = GbkToUtf16(gbk);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A surrogate pair is a character GBK lacks, from its four-byte form;
    // any other surrogate is an escaped byte.
    std::uint32_t c = unit;
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      c = 0x10000 + ((unit - 0xD800u) << 10 | (units[++i] - 0xDC00u));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace linkmill
