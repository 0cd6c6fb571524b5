// SPDX-License-Identifier: GPL-3.0-or-later
// ScanLinks over free text for both schemes, against the scan done step by
// step; the scan of a text with a line break after it, against the scan of
// the text with the line break appended; and the four-byte form of a
// character GBK lacks, against two ordinary GBK characters in its place.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "links/filter.h"
#include "links/scan.h"
#include "support/literal_text.h"
#include "text/gbk.h"

using linkmill::fuzz::Require;

namespace {

void Check(std::string_view text, linkmill::Scheme scheme) {
  const linkmill::SchemeTraits& traits = linkmill::TraitsOf(scheme);
  const linkmill::Text links = linkmill::ScanLinks(text, scheme);
  Require(
      links == linkmill::testing::LiteralScanLinks(text, traits.split_marker, traits.prefix,
                                                   static_cast<std::size_t>(traits.hash_length)),
      "ScanLinks differs from the literal scan");
  Require(linkmill::ScanLinksBeforeLineBreak(text, scheme) ==
              linkmill::ScanLinks(linkmill::Text(text) + "\r\n", scheme),
          "the scan before a line break differs from the scan with one appended");
}

// Two GBK characters (中中) with no byte that any test of the scan or the
// filter looks for; the input holds no 0xD6 byte, so they stand only where
// a placeholder stood.
constexpr std::string_view kFiller = "\xD6\xD0\xD6\xD0";

std::string Replaced(std::string_view text, char placeholder, std::string_view by) {
  std::string out;
  for (char c : text) {
    if (c == placeholder) {
      out += by;
    } else {
      out += c;
    }
  }
  return out;
}

// The filler written back as the form.
std::string Back(std::string_view text, std::string_view form) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t found = text.find(kFiller); found != std::string_view::npos;
       found = text.find(kFiller, at)) {
    out.append(text.substr(at, found - at)).append(form);
    at = found + kFiller.size();
  }
  return out.append(text.substr(at));
}

// No terminator, bar, "#", slash, marker, hash length or dot test fires
// inside a four-byte form, and no cut splits one: a text with a form at every
// 0x01 byte gives the links, rows and clean text that the same text with the
// filler there gives, the form written back in. The form comes from the
// first three bytes, so that 0xA1 (a terminator's byte) stands as its first
// or third byte, or any other.
void CheckFourByteForms(std::string_view data) {
  if (data.size() < 3) return;
  const auto d = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  const std::string form = {
      static_cast<char>(0x81 + d(0) % 126), static_cast<char>('0' + d(2) % 10),
      static_cast<char>(0x81 + d(1) % 126), static_cast<char>('0' + d(2) / 10 % 10)};
  std::string text(data.substr(3));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) == 0xD6) c = static_cast<char>(0xD7);
  }
  // A form stands where a character starts, as a conversion writes it.
  linkmill::CharacterStarts starts(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x01' && !starts.At(i)) return;
  }
  const std::string with_form = Replaced(text, '\x01', form);
  const std::string with_filler = Replaced(text, '\x01', kFiller);
  for (const linkmill::Scheme scheme : {linkmill::Scheme::kBdhd, linkmill::Scheme::kQvod}) {
    Require(linkmill::ScanLinks(with_form, scheme) ==
                Back(linkmill::ScanLinks(with_filler, scheme), form),
            "a four-byte form scans otherwise than two GBK characters");
  }
  // Decoding escaped text can make the filler's bytes of its own.
  if (linkmill::IsEscaped(with_filler)) return;
  const linkmill::FilterResult got = linkmill::FilterLinks(with_form);
  const linkmill::FilterResult want = linkmill::FilterLinks(with_filler);
  Require(got.clean_text == Back(want.clean_text, form), "a four-byte form filters otherwise");
  Require(got.rows.size() == want.rows.size(), "a four-byte form makes other rows");
  for (std::size_t r = 0; r < got.rows.size(); ++r) {
    for (std::size_t column = 0; column < got.rows[r].size(); ++column) {
      Require(got.rows[r][column] == Back(want.rows[r][column], form),
              "a four-byte form is cut or read otherwise in a row");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(text, linkmill::Scheme::kBdhd);
  Check(text, linkmill::Scheme::kQvod);
  CheckFourByteForms(text);
  return 0;
}
