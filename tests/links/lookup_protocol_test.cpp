// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/lookup_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "support/show_bytes.h"

namespace linkmill {
namespace {

using testing::Show;

// What no request line may hold raw, and what would cut the query short or
// end up as its fragment.
bool RawOnTheWire(unsigned char c) {
  return c <= 0x20 || c >= 0x7F ||
         std::string_view("%#\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// Every byte but zero (a link never holds one) goes through the query and
// comes out as it went in, alone, between other bytes, and after a "%".
TEST(LookupProtocolTest, EveryByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    all += c;
    for (const std::string& link : {std::string(1, c), "qvod://1" + std::string(1, c) + "|x|a.rmvb",
                                    "%" + std::string(1, c), std::string(1, c) + "41"}) {
      const std::string sent = EscapeQueryLink(link);
      for (const char s : sent) EXPECT_FALSE(RawOnTheWire(s) && s != '%') << Show(link);
      EXPECT_EQ(UnescapeQueryLink(sent), link) << Show(link) << " sent as " << sent;
    }
  }
  EXPECT_EQ(UnescapeQueryLink(EscapeQueryLink(all)), all);
}

TEST(LookupProtocolTest, TargetsAndTheServicesReading) {
  EXPECT_EQ(HashLookupTarget("0123456789ABCDEF0123456789ABCDEF"),
            "/f2e?ID=0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(LinkQueryTarget("qvod://1|AB|\xD6\xD0 100%.rmvb#2"),
            "/queryfid?type=str&url=qvod://1%7CAB%7C%D6%D0%20100%25.rmvb%232");
  struct Case {
    std::string sent, want;
  };
  const Case cases[] = {
      {"qvod://1%7Cab%7Cx.rmvb", "qvod://1|ab|x.rmvb"},
      {"qvod://1%7cab%7cx.rmvb", "qvod://1|ab|x.rmvb"},
      // A bar of its own: sent by hand, unescaped; its "%7C" is text.
      {"qvod://1|ab%7C|x.rmvb", "qvod://1|ab%7C|x.rmvb"},
      {"qvod://1%7Cx%7C100%.rmvb", "qvod://1|x|100%.rmvb"},  // a stray "%" stays
      {"a&b=c?d", "a&b=c?d"},
      {"a+b", "a+b"},
      {"%00a", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeQueryLink(c.sent), c.want) << Show(c.sent);
}

}  // namespace
}  // namespace linkmill
