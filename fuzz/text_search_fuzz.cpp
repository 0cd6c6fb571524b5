// SPDX-License-Identifier: GPL-3.0-or-later
// FindText, FindIn, SplitText and ReplaceText against the literal character
// walk, on a search text, a replacement, a start, a case flag, the bounds of
// FindIn and the text to search.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "support/literal_text.h"
#include "text/text.h"

using linkmill::fuzz::Require;
namespace literal = linkmill::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool ignore_case = in.ConsumeBool();
  // A 16-bit start covers negative starts and starts past the end of the text.
  const auto start = static_cast<std::int64_t>(in.ConsumeIntegral<std::int16_t>());
  const std::string search = in.ConsumeRandomLengthString(32);
  const std::string replacement = in.ConsumeRandomLengthString(32);
  const auto from = in.ConsumeIntegral<std::uint16_t>();
  const auto end = in.ConsumeIntegral<std::uint16_t>();
  const std::string text = in.ConsumeRemainingBytesAsString();

  Require(linkmill::FindText(text, search, start, ignore_case) ==
              literal::NaiveFind(text, search, start, ignore_case),
          "FindText differs from the character walk");
  // An empty search is skipped for FindIn only; the other three still get it.
  if (!search.empty()) {
    const std::string_view within = std::string_view(text).substr(0, end);
    // NaiveFind counts from 1 and FindIn from 0, hence from + 1 and want - 1: a match at byte 3 is
    // 4 to NaiveFind and 3 to FindIn. FindIn sees only the first end bytes, and a from at or past
    // them finds nothing.
    const std::int32_t want =
        from < within.size() ? literal::NaiveFind(within, search, from + 1, false) : -1;
    Require(linkmill::FindIn(text, search, from, end) ==
                (want == -1 ? std::string_view::npos : static_cast<std::size_t>(want - 1)),
            "FindIn differs from the character walk");
  }
  Require(linkmill::SplitText(text, search) == literal::NaiveSplit(text, search),
          "SplitText differs from the character walk");
  // Both sides take the negated flag, so ReplaceText is checked with each value of it.
  Require(linkmill::ReplaceText(text, search, replacement, !ignore_case) ==
              literal::NaiveReplace(text, search, replacement, !ignore_case),
          "ReplaceText differs from the character walk");
  return 0;
}
