// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/cut.h"
#include "text/gbk.h"
#include "text/search.h"

namespace linkmill {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// A link ends at one of these: line feed, carriage return, space, double
// quote, dollar, apostrophe, or the byte 0xA1 that opens every character of
// the full-width punctuation row; each at a character start. The value is
// the terminator's place in that list, from 1; 0 for any other byte.
// (0xA1 followed by a digit opens no punctuation: it is the first or third
// byte of the four-byte form of a character GBK lacks, see IsFormByte.)
constexpr std::array<std::uint8_t, 256> kTerminators = [] {
  std::array<std::uint8_t, 256> table{};
  const unsigned char terminators[] = {'\n', '\r', ' ', '"', '$', '\'', 0xA1};
  for (std::uint8_t i = 0; i < sizeof terminators; ++i) table[terminators[i]] = i + 1;
  return table;
}();

// A candidate counts only when it is longer than this many bytes.
constexpr std::size_t kMinCandidateLength = 40;

constexpr std::uint8_t kFullWidthRow = 7;  // the terminator 0xA1

// Whether the 0xA1 at `at`, a character start of t, belongs to a four-byte
// form (a digit 0x30..0x39 behind it) rather than opening a character of the
// punctuation row, which no digit follows. Behind the text's end stands the
// "\r" of the line break when line_break_after, else nothing.
bool IsFormByte(std::string_view t, std::size_t at) {
  return at + 1 < t.size() && t[at + 1] >= '0' && t[at + 1] <= '9';
}

// Whether any of the eight bytes at b may be a terminator: every terminator
// is below 0x28 or is 0xA1. The tests are exact about whether some byte
// matches, which is all that is asked.
bool MayHoldTerminator(const char* b) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t word = 0;
  std::memcpy(&word, b, sizeof word);
  const std::uint64_t below_0x28 = (word - 0x28 * kOnes) & ~word & kHighs;
  const std::uint64_t is_0xa1 = ((word ^ 0xA1 * kOnes) - kOnes) & ~(word ^ 0xA1 * kOnes) & kHighs;
  return (below_0x28 | is_0xa1) != 0;
}

// The end of the link body that starts at the character start p of a segment
// ending at end: for each terminator, its first occurrence from p on; of
// those that leave more than 40 bytes, the nearest. A terminator first met
// closer than that never counts, however often it comes again. With
// line_break_after, the segment is the last one and "\r\n" follows the
// text: the end may be the text's size or one more. kNone when no
// terminator qualifies.
std::size_t BodyEnd(std::string_view t, std::size_t p, std::size_t end, bool line_break_after) {
  CharacterStarts starts(t, p);
  unsigned seen = 0;  // a bit for each terminator met so far
  // Whether the terminator at `at` ends the body.
  auto ends = [&](std::uint8_t terminator, std::size_t at) {
    if ((seen & 1u << terminator) != 0) return false;
    seen |= 1u << terminator;
    return at - p > kMinCandidateLength;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
  for (std::size_t at = p; at < end; ++at) {
    // Eight bytes at a time while none of them can be a terminator.
    while (end - at >= 8 && !MayHoldTerminator(t.data() + at)) at += 8;
    if (at == end) break;
    const std::uint8_t terminator = kTerminators[bytes[at]];
    if (terminator == 0 || (seen & 1u << terminator) != 0 || !starts.At(at)) continue;
    if (terminator == kFullWidthRow && IsFormByte(t, at)) continue;
    if (ends(terminator, at)) return at;
  }
  if (!line_break_after) return kNone;
  // The "\r" starts a character unless the text ends with a lead byte, which
  // takes it as its second byte; the "\n" starts one either way.
  const std::size_t n = t.size();
  if (starts.At(n) && ends(kTerminators['\r'], n)) return n;
  if (ends(kTerminators['\n'], n + 1)) return n + 1;
  return kNone;
}

}  // namespace

// A link whose body holds a "#" is cleaned by the three deletions of "|#",
// "|/#" and "#" on the link with a "#" behind it, and kept apart. Any other
// has only the "#" behind it, so the clean-up takes away a closing "|" or
// "|/" of its body, and the link is its prefix and the rest of the body.
void FoundLinks::Add(std::string_view body, bool cr_after) {
  if (body.find('#') != kNone) {
    Text link = ConcatText({prefix_, body, cr_after ? "\r" : "", "#"});
    link = ReplaceText(link, "|#", "", true);
    link = ReplaceText(link, "|/#", "", true);
    apart_.push_back(ReplaceText(link, "#", "", true));
    size_ += apart_.back().size() + 2;
    spans_.push_back({apart_.size() - 1, 0, Span::kApart});
    return;
  }
  std::size_t keep = body.size();
  if (!cr_after) {
    CharacterStarts starts(body);
    if (keep >= 1 && body[keep - 1] == '|' && starts.At(keep - 1)) {
      keep -= 1;
    } else if (keep >= 2 && body.substr(keep - 2) == "|/" && starts.At(keep - 2)) {
      keep -= 2;
    }
  }
  const auto begin = static_cast<std::size_t>(body.data() - text_.data());
  spans_.push_back({begin, keep, cr_after ? Span::kCrAfter : Span::kInText});
  size_ += prefix_.size() + keep + (cr_after ? 1 : 0) + 2;
}

void FoundLinks::AppendLink(std::size_t i, Text& out) const {
  const Span& span = spans_[i];
  if (span.kind == Span::kApart) {
    out += apart_[span.begin];
  } else {
    out += prefix_;
    out += text_.substr(span.begin, span.length);
    if (span.kind == Span::kCrAfter) out += '\r';
  }
  out += "\r\n";
}

void FoundLinks::AppendTo(Text& out) const {
  for (std::size_t i = 0; i < spans_.size(); ++i) AppendLink(i, out);
}

// One pass over each segment between split markers, with byte searches: a
// marker, bar or terminator counts only at a character start, which the run
// of lead bytes before it tells (text/gbk.h). Every search begins at a
// character start of the whole text's walk (the start of a segment, or the
// byte behind a bar or "//"), so each agrees with that walk.
FoundLinks FindLinks(std::string_view text, Scheme scheme, bool line_break_after) {
  const SchemeTraits& traits = TraitsOf(scheme);
  const std::size_t hash_length = static_cast<std::size_t>(traits.hash_length);
  FoundLinks found(text, traits.prefix);
  // Each segment runs from behind a split marker (or the start) to the next.
  // The line break after the text holds no marker, bar or "/", so it matters
  // only to the last segment's body.
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = FindIn(text, traits.split_marker, begin, text.size());
    const bool last = end == kNone;
    if (last) end = text.size();

    // The hash test: the first two bars of the segment hold a hash.
    const std::size_t bar = FindIn(text, "|", begin, end);
    const std::size_t next_bar = bar == kNone ? kNone : FindIn(text, "|", bar + 1, end);
    if (next_bar != kNone && next_bar - bar - 1 == hash_length) {
      // The body runs from the segment's first "//" to the chosen terminator.
      const std::size_t slashes = FindIn(text, "//", begin, end);
      const std::size_t p = slashes == kNone ? kNone : slashes + 2;
      const std::size_t body_end =
          p == kNone ? kNone : BodyEnd(text, p, end, last && line_break_after);
      // A segment with a hash but no long enough candidate gives no link.
      if (body_end != kNone) {
        const std::size_t in_text = std::min(body_end, text.size());
        found.Add(text.substr(p, in_text - p), body_end > in_text);
      }
    }
    begin = end + traits.split_marker.size();
  }
  return found;
}

namespace {

Text Written(const FoundLinks& found) {
  Text out;
  out.reserve(found.Size());
  found.AppendTo(out);
  return out;
}

}  // namespace

Text ScanLinks(std::string_view text, Scheme scheme) {
  return Written(FindLinks(text, scheme, false));
}

Text ScanLinksBeforeLineBreak(std::string_view text, Scheme scheme) {
  return Written(FindLinks(text, scheme, true));
}

}  // namespace linkmill
