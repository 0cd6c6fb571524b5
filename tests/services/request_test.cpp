// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/request.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "links/link.h"

namespace linkmill::services {
namespace {

constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kQvodHash = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
// Another 40 hexadecimal digits: where a bar hides in a character, the hash
// field read past it is this one instead.
constexpr const char* kOtherQvodHash = "0123456789ABCDEF0123456789ABCDEF01234567";

struct Case {
  std::string target;
  std::string want_hash;  // empty: the request is refused
};

TEST(ParseHashLookupTarget, AcceptsOnly32HexDigitsUnderID) {
  const std::string hash = kBdhdHash;
  const Case cases[] = {
      {"/f2e?ID=" + hash, hash},
      {"/f2e?ID=016e2d91f30162f17d6ae5b19f19f09c", hash},    // lower case finds the same key
      {"/f2e?ID=%30" + hash.substr(1), hash},                // an escaped digit is a digit
      {"/f2e?x=1&ID=" + hash, hash},                         // other parameters are ignored
      {"/f2e?ID=" + hash.substr(1), ""},                     // 31 digits
      {"/f2e?ID=" + hash + "0", ""},                         // 33 digits
      {"/f2e?ID=" + hash.substr(1) + "G", ""},               // not hexadecimal
      {"/f2e?ID=" + hash.substr(2) + "%27%20OR%201=1", ""},  // quotes and SQL words
      {"/f2e?ID='%20OR%20'1'='1", ""},
      {"/f2e?ID=" + std::string(100 * 1024, 'A'), ""},  // 100 KB
      {"/f2e?ID=", ""},
      {"/f2e?ID", ""},
      {"/f2e?id=" + hash, ""},  // the key is "ID"
      {"/f2e", ""},
      {"/f2e?ID=" + hash + "&ID=" + hash, ""},
      {"/f2e?ID=%G" + hash.substr(2), ""},  // bad escapes
      {"/f2e?ID=" + hash.substr(1) + "%", ""},
      {"/f2e?ID=" + hash.substr(2) + "%0", ""},
      {"/f2e?ID=%00" + hash.substr(1), ""},
  };
  for (const Case& c : cases) {
    LookupKey key = ParseHashLookupTarget(c.target);
    std::string shown = c.target.substr(0, 80);
    if (c.want_hash.empty()) {
      EXPECT_FALSE(key.fault.empty()) << shown;
    } else {
      EXPECT_TRUE(key.fault.empty()) << shown << ": " << key.fault;
      EXPECT_EQ(key.hash, c.want_hash) << shown;
    }
  }
}

TEST(ParseLinkQueryTarget, FindsTheHashFieldOfTheEscapedOrRawLink) {
  const std::string hash = kQvodHash;
  const std::string other = kOtherQvodHash;
  const std::string q = "/queryfid?type=str&url=";
  // "\xD6\xD0\xCE\xC4" is GBK for 中文.
  const Case cases[] = {
      {q + "qvod://161941792%7C" + hash + "%7CVelmora-01.rmvb", hash},
      {q + "qvod://161941792|" + hash + "|Velmora-01.rmvb", hash},
      {q + "qvod%3A%2F%2F161941792%7C" + hash + "%7C%D6%D0%CE%C4.rmvb", hash},
      {q + "qvod://161941792|" + hash + "|\xD6\xD0\xCE\xC4.rmvb", hash},
      {q + "qvod://1|" + hash + "|Tom&Jerry+1%.rmvb", hash},  // a raw "%" in a name
      {q + "qvod://1|" + hash + "|Tom&url=x+1.rmvb", hash},   // the link runs to the end
      {q + "qvod://1%7Ceb2f5e6be05074d8d2229c9b778d1cfa618e4421%7Cx.rmvb", hash},
      {"/queryfid?url=qvod://1|" + hash + "|x.rmvb", ""},           // no type
      {"/queryfid?type=num&url=qvod://1|" + hash + "|x.rmvb", ""},  // another type
      {"/queryfid?type=str", ""},                                   // no url
      {"/queryfid", ""},
      {q, ""},
      {q + "bdhd://1|" + hash + "|x.rmvb", ""},
      {q + "QVOD://1|" + hash + "|x.rmvb", ""},
      {q + "qvod://1|" + hash.substr(1) + "|x.rmvb", ""},  // 39 digits
      {q + "qvod://1|" + hash + "0|x.rmvb", ""},           // 41 digits
      {q + "qvod://1|x|" + hash + "|x.rmvb", ""},          // only the first bar field counts
      {q + "qvod://1|" + hash, ""},                        // one bar
      {q + "qvod://1%7" + hash + "|x.rmvb", ""},
      {q + "qvod://1%00|" + hash + "|x.rmvb", hash},  // "%00" stands for nothing
      {q + "qvod://1%7C" + hash.substr(0, 20) + "%00" + hash.substr(20) + "%7Cx.rmvb", hash},
      // Every byte 0x80..0xFF leads a character whose second byte may be a "|";
      // the link scanner reads such a bar as no bar, and so does the query.
      {q + "qvod://1\x80|" + other + "|" + hash + "|x.rmvb", hash},
      {q + "qvod://1\xFF|" + other + "|" + hash + "|x.rmvb", hash},
      {q + "qvod://1%80%7C" + other + "%7C" + hash + "%7Cx.rmvb", hash},
      {q + "qvod://1|" + hash + "\xFF|x|x.rmvb", ""},  // the field runs past the hidden bar
  };
  for (const Case& c : cases) {
    LookupKey key = ParseLinkQueryTarget(c.target);
    if (c.want_hash.empty()) {
      EXPECT_FALSE(key.fault.empty()) << c.target;
    } else {
      EXPECT_TRUE(key.fault.empty()) << c.target << ": " << key.fault;
      EXPECT_EQ(key.hash, c.want_hash) << c.target;
    }
  }
}

// The window's list shows ParseLink's hash of a link; the link query must key
// the same bytes, whether the link arrives as the window sends it (every bar
// escaped, "%" left alone), escaped whole ("%" as "%25" too), or raw.
TEST(ParseLinkQueryTarget, KeysTheHashTheWindowsListShows) {
  const std::string hash = kQvodHash;
  const std::string ones(40, '1');
  const std::string q = "/queryfid?type=str&url=";
  const struct {
    std::string sent;  // what follows "url="
    std::string want;
  } cases[] = {
      {"qvod://1%7C" + hash + "%7CHoliday.rmvb", hash},  // escaped bars
      {"qvod://1|" + hash + "|Holiday.rmvb", hash},      // raw bars
      // Both: the escaped bars are text of a name-like field, the raw ones the
      // link's own; the list shows the hash between the raw bars.
      {"qvod://1%7C" + hash + "%7C|" + ones + "|Holiday.rmvb|", ones},
      // The same link escaped whole, "%" included.
      {"qvod://1%257C" + hash + "%257C%7C" + ones + "%7CHoliday.rmvb%7C", ones},
      // A raw link whose name holds "%7C" is not decoded either.
      {"qvod://1|" + hash + "|a%7Cb.rmvb", hash},
  };
  for (const auto& c : cases) {
    const LookupKey key = ParseLinkQueryTarget(q + c.sent);
    EXPECT_TRUE(key.fault.empty()) << c.sent << ": " << key.fault;
    EXPECT_EQ(key.hash, c.want) << c.sent;
  }
}

// For any raw link, the key is ParseLink's hash field, or the query is
// refused when that field is no 40-digit hash. Few distinct bytes, lead bytes
// at both ends of their range among them, so bars behind lead bytes are frequent.
TEST(ParseLinkQueryTarget, ReadsARawLinkAsParseLinkDoes) {
  const std::string hash = kQvodHash;
  const std::string pieces[] = {"|", "a", "\x7F", "\x80", "\xB0", "\xFF", hash};
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    std::string link = "qvod://1";
    for (int n = rng() % 8; n > 0; --n) link += pieces[rng() % std::size(pieces)];
    const LookupKey key = ParseLinkQueryTarget("/queryfid?type=str&url=" + link);
    const Text want = ParseLink(link).hash;
    if (want.size() == 40 && want.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
      ASSERT_EQ(key.hash, want) << ::testing::PrintToString(link);
    } else {
      ASSERT_FALSE(key.fault.empty()) << ::testing::PrintToString(link);
    }
  }
}

TEST(DecodePercentEscapes, DecodesEscapesOnlyAndRefusesBrokenOnes) {
  const struct {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"", ""},
      {"a%7Cb", "a|b"},
      {"a%7cb", "a|b"},
      {"a+b", "a+b"},  // not a form: "+" is a plus
      {"%D6%D0", "\xD6\xD0"},
      {"100%25", "100%"},
      {"%", std::nullopt},
      {"%7", std::nullopt},
      {"%zz", std::nullopt},
      {"%00", ""},  // an escape of the zero byte stands for nothing
      {"a%00b%zz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePercentEscapes(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace linkmill::services
