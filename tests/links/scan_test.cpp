// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/scan.h"

#include <gtest/gtest.h>

#include <random>

#include "links/sample_input.h"
#include "support/literal_text.h"
#include "support/show_bytes.h"

namespace linkmill {
namespace {

const Text H32 = "016E2D91F30162F17D6AE5B19F19F09C";
const Text H40 = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";

// The lines of the sample input that start with prefix, each with its "\r\n".
Text SampleLines(std::string_view prefix) {
  Text out;
  const Text& sample = SampleInput();
  for (std::size_t at = 0; at < sample.size();) {
    const std::size_t end = sample.find("\r\n", at) + 2;
    if (sample.compare(at, prefix.size(), prefix) == 0) out += sample.substr(at, end - at);
    at = end;
  }
  return out;
}

TEST(ScanLinksTest, SampleInputGivesItsLinksUnchanged) {
  EXPECT_EQ(ScanLinks(SampleInput() + "\r\n", Scheme::kBdhd), SampleLines("bdhd://"));
  EXPECT_EQ(ScanLinks(SampleInput() + "\r\n", Scheme::kQvod), SampleLines("qvod://"));
}

TEST(ScanLinksTest, Table) {
  struct Case {
    const char* name;
    Text text;
    Scheme scheme;
    Text want;
  };
  const Text link = "bdhd://238002442|" + H32 + "|x.rmvb";
  const Case cases[] = {
      {"empty text", "", Scheme::kBdhd, ""},
      {"no marker and no hash field", "just words | here |\r\n", Scheme::kBdhd, ""},
      {"closing bar dropped", link + "|\r\n", Scheme::kBdhd, link + "\r\n"},
      {"closing bar and slash dropped", link + "|/\r\n", Scheme::kBdhd, link + "\r\n"},
      {"hash mark removed", "bdhd://238002442|" + H32 + "|a#b.rmvb\r\n", Scheme::kBdhd,
       "bdhd://238002442|" + H32 + "|ab.rmvb\r\n"},
      {"bar before a hash mark removed with it", "bdhd://238002442|" + H32 + "|a|#b.rmvb\r\n",
       Scheme::kBdhd, "bdhd://238002442|" + H32 + "|ab.rmvb\r\n"},
      {"31-byte hash", "bdhd://238002442|" + H32.substr(1) + "|x.rmvb\r\n", Scheme::kBdhd, ""},
      {"33-byte hash", "bdhd://238002442|" + H32 + "A|x.rmvb\r\n", Scheme::kBdhd, ""},
      {"39-byte qvod hash", "qvod://238002442|" + H40.substr(1) + "|x.rmvb\r\n", Scheme::kQvod, ""},
      {"41-byte qvod hash", "qvod://238002442|" + H40 + "A|x.rmvb\r\n", Scheme::kQvod, ""},
      {"bdhd hash is not a qvod hash", link + "\r\n", Scheme::kQvod, ""},
      {"two links on one line", link + " " + link + "\r\n", Scheme::kBdhd,
       link + "\r\n" + link + "\r\n"},
      {"space in a long name ends the link", "bdhd://238002442|" + H32 + "|My Movie.rmvb\r\n",
       Scheme::kBdhd, "bdhd://238002442|" + H32 + "|My\r\n"},
      {"space within the first 40 bytes is passed over", "bdhd://12 45|" + H32 + "|name.rmvb\r\n",
       Scheme::kBdhd, "bdhd://12 45|" + H32 + "|name.rmvb\r\n"},
      // The body after "//" must be longer than 40 bytes: 1|hash|ab.rmv is 41
      // and ends at its CR; 1|hash|a.rmv is 40, so the CR is passed over and
      // the nearest terminator beyond it, the LF, ends the link.
      {"41-byte body ends at its line end", "bdhd://1|" + H32 + "|ab.rmv\r\nnext words\r\n",
       Scheme::kBdhd, "bdhd://1|" + H32 + "|ab.rmv\r\n"},
      {"40-byte body runs on to the next terminator",
       "bdhd://1|" + H32 + "|a.rmv\r\nnext words\r\n", Scheme::kBdhd,
       "bdhd://1|" + H32 + "|a.rmv\r\r\n"},
      {"short body runs on over the line break", "bdhd://1|" + H32 + "|a.b\r\nmore text\r\n",
       Scheme::kBdhd, "bdhd://1|" + H32 + "|a.b\r\nmore\r\n"},
      {"closing double quote", "<a href=\"" + link + "\">x</a>\r\n", Scheme::kBdhd, link + "\r\n"},
      {"closing apostrophe", "url='" + link + "';\r\n", Scheme::kBdhd, link + "\r\n"},
      {"dollar", link + "$next\r\n", Scheme::kBdhd, link + "\r\n"},
      {"full-width full stop (A1 A3)", link + "\xA1\xA3more\r\n", Scheme::kBdhd, link + "\r\n"},
      {"a bar as second byte of a GBK character is no bar",
       "bdhd://1\x95|2|" + H32 + "|name.rmvb\r\n", Scheme::kBdhd,
       "bdhd://1\x95|2|" + H32 + "|name.rmvb\r\n"},
      {"a quote-like second byte does not end the link",
       link + "\xB0\x22"
              "ab\r\n",
       Scheme::kBdhd,
       link + "\xB0\x22"
              "ab\r\n"},
      {"a qvod link right after runs into the bdhd link",
       link + "qvod://161941792|" + H40 + "|b.rmvb\r\n", Scheme::kBdhd,
       link + "qvod://161941792|" + H40 + "|b.rmvb\r\n"},
      {"the bdhd link before is not a qvod link", link + "qvod://161941792|" + H40 + "|b.rmvb\r\n",
       Scheme::kQvod, "qvod://161941792|" + H40 + "|b.rmvb\r\n"},
      {"a hash without a long enough candidate gives no link, the scan goes on",
       "bdhd://1|" + H32 + "|\r\n" + link + "\r\n", Scheme::kBdhd, link + "\r\n"},
      {"text before the first marker starts at its first //",
       "see http://example.com/|" + H32 + "|x.rmvb\r\n", Scheme::kBdhd,
       "bdhd://example.com/|" + H32 + "|x.rmvb\r\n"},
      // The scheme in capitals does not split the text: after a link it is part
      // of that link's segment, and only the first "//" of a segment counts.
      {"capital scheme after a link is not found", link + "\r\nBDHD://9|" + H32 + "|y.rmvb\r\n",
       Scheme::kBdhd, link + "\r\n"},
      // As the text before the first marker, it is a segment like any other.
      {"capital scheme as the first segment", "BDHD://238002442|" + H32 + "|x.rmvb\r\n",
       Scheme::kBdhd, link + "\r\n"},
      {"same link twice", link + "\r\n" + link + "\r\n", Scheme::kBdhd,
       link + "\r\n" + link + "\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanLinks(c.text, c.scheme), c.want) << c.name;
  }
}

TEST(ScanLinksTest, HostileTextsEndWithoutLinks) {
  const Text bars(1 << 20, '|');
  const Text slashes(1 << 20, '/');
  const Text markers = [] {
    Text t;
    for (int i = 0; i < 100000; ++i) t += "bdhd:";
    return t;
  }();
  const Text lead_byte_at_end = "bdhd://1|" + H32 + "|x\xB0";
  for (const Text* text : {&bars, &slashes, &markers, &lead_byte_at_end}) {
    EXPECT_EQ(ScanLinks(*text, Scheme::kBdhd), "");
  }
}

// Texts made of link heads (prefix, size and hash between bars) and of the
// bytes that decide where links end: markers in both cases, bars, slashes,
// every terminator, lead bytes that take the next byte as theirs, "#" in its
// three roles, names short and long.
Text RandomLinkText(std::mt19937& rng) {
  static const Text kPieces[] = {"bdhd://238002442|" + H32 + "|",
                                 "qvod://161941792|" + H40 + "|",
                                 "bdhd://1|" + H32 + "|",
                                 "bdhd:",
                                 "qvod:",
                                 "BDHD:",
                                 "//",
                                 "/",
                                 "|",
                                 "|/",
                                 "#",
                                 "|#",
                                 H32,
                                 "238002442",
                                 ".",
                                 "a.rmvb",
                                 "Velmora01.rmvb",
                                 "a#b.c",
                                 "0123456789012345678901234567890123456789",
                                 " ",
                                 "\r\n",
                                 "\r",
                                 "\n",
                                 "\"",
                                 "$",
                                 "'",
                                 "\xA1\xA3",
                                 "\xA1",
                                 "\x95",
                                 "\x95|",
                                 "\xB0\x22",
                                 "\xB0\x0A",
                                 "\xD6\xD0",
                                 "\x81\x81",
                                 // Four-byte forms of characters GBK lacks, one
                                 // with 0xA1 as its third byte (톐), one as its
                                 // first, and an 0xA1 before a digit.
                                 "\x83\x35\x8F\x31",
                                 "\x83\x35\xA1\x31",
                                 "\xA1\x30\x81\x30",
                                 "\xA1\x31"};
  Text t;
  for (int i = 1 + static_cast<int>(rng() % 12); i > 0; --i)
    t += kPieces[rng() % std::size(kPieces)];
  return t;
}

// The four-byte form of a character GBK lacks (b1 0x81..0xFE, b2 0x30..0x39,
// b3 0x81..0xFE, b4 0x30..0x39) holds no bar, "#", slash or ASCII
// terminator, and the character walk takes it as two characters; only its
// 0xA1 (the first byte of full-width punctuation) could end a link inside
// it, and does not: a digit follows it, which no punctuation has.
TEST(ScanLinksTest, FourByteFormsPassThroughWhole) {
  const Text tol = "\x83\x35\xA1\x31";     // 톐, its third byte 0xA1
  const Text tae = "\x83\x35\x8F\x31";     // 태
  const Text plane4 = "\xA1\x30\x81\x30";  // U+44498, its first byte 0xA1
  const Text emoji = "\x94\x39\xA1\x30";   // 🉬
  const Text bdhd = "bdhd://238002442|" + H32 + "|";
  const Text qvod = "qvod://161941792|" + H40 + "|";
  const struct {
    const char* name;
    Text text;
    Scheme scheme;
    Text want;
  } cases[] = {
      {"0xA1 as a third byte", bdhd + tol + "01.rmvb\r\n", Scheme::kBdhd,
       bdhd + tol + "01.rmvb\r\n"},
      {"0xA1 as a first byte", bdhd + plane4 + ".rmvb\r\n", Scheme::kBdhd,
       bdhd + plane4 + ".rmvb\r\n"},
      {"an emoji", qvod + emoji + tae + ".mkv\r\n", Scheme::kQvod, qvod + emoji + tae + ".mkv\r\n"},
      {"full-width punctuation behind the form still ends the link",
       bdhd + tol + "\xA1\xA3more\r\n", Scheme::kBdhd, bdhd + tol + "\r\n"},
      {"so does a space", bdhd + tol + " more\r\n", Scheme::kBdhd, bdhd + tol + "\r\n"},
      {"a closing bar behind the form goes", bdhd + tae + "|\r\n", Scheme::kBdhd,
       bdhd + tae + "\r\n"},
      {"the form at the very end is no terminator", bdhd + tol, Scheme::kBdhd, ""},
      {"a form in the hash field counts its four bytes",
       "bdhd://1|" + H32.substr(0, 28) + tol + "|a.rmvb\r\n", Scheme::kBdhd,
       "bdhd://1|" + H32.substr(0, 28) + tol + "|a.rmvb\r\n"},
      {"a form in a short body: the link runs on to a terminator",
       "bdhd://1|" + H32 + "|" + tol + "\r\n" + tol + " x", Scheme::kBdhd,
       "bdhd://1|" + H32 + "|" + tol + "\r\n" + tol + "\r\n"},
  };
  for (const auto& c : cases) {
    const SchemeTraits& traits = TraitsOf(c.scheme);
    EXPECT_EQ(testing::Show(ScanLinks(c.text, c.scheme)), testing::Show(c.want)) << c.name;
    EXPECT_EQ(
        testing::Show(testing::LiteralScanLinks(c.text, traits.split_marker, traits.prefix,
                                                static_cast<std::size_t>(traits.hash_length))),
        testing::Show(c.want))
        << c.name << ", literally";
  }
}

TEST(ScanLinksTest, AgreesWithTheLiteralScanOnRandomTexts) {
  std::mt19937 rng(3121);
  for (int round = 0; round < 20000; ++round) {
    const Text t = RandomLinkText(rng);
    for (Scheme scheme : {Scheme::kBdhd, Scheme::kQvod}) {
      const SchemeTraits& traits = TraitsOf(scheme);
      const auto hash_length = static_cast<std::size_t>(traits.hash_length);
      ASSERT_EQ(testing::Show(ScanLinks(t, scheme)),
                testing::Show(
                    testing::LiteralScanLinks(t, traits.split_marker, traits.prefix, hash_length)))
          << traits.prefix << " in " << testing::Show(t);
      ASSERT_EQ(testing::Show(ScanLinksBeforeLineBreak(t, scheme)),
                testing::Show(ScanLinks(t + "\r\n", scheme)))
          << traits.prefix << " before a line break in " << testing::Show(t);
    }
  }
}

}  // namespace
}  // namespace linkmill
