// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "text/ascii.h"
#include "text/counts.h"
#include "text/gbk.h"

namespace linkmill {
namespace {

using text_counts::ClampLength;

constexpr std::size_t kNone = std::string_view::npos;

// Finds a search text at character starts, left to right, in time linear in
// the text: a prefix table finds every byte-level occurrence once (so a
// search text like "aab" in a run of "a" costs no rescanning), and the run of
// lead bytes before an occurrence tells whether it starts a character. The
// text itself is never copied.
class Matcher {
 public:
  Matcher(std::string_view s, bool ignore_case) : s_(s), ignore_case_(ignore_case) {
    if (s_.size() > small_.size()) large_.resize(s_.size());
    std::size_t* fail = Table();
    // fail[i]: length of the longest proper border of s[0..i].
    fail[0] = 0;
    std::size_t k = 0;
    for (std::size_t i = 1; i < s_.size(); ++i) {
      while (k > 0 && Fold(ByteAt(s_, i)) != Fold(ByteAt(s_, k))) k = fail[k - 1];
      if (Fold(ByteAt(s_, i)) == Fold(ByteAt(s_, k))) ++k;
      fail[i] = k;
    }
    first_ = Fold(ByteAt(s_, 0));
    first_other_case_ = first_;
    if (ignore_case_) first_other_case_ = AsciiUpper(first_);
  }

  // 0-based offset of the first occurrence that starts a character of the walk
  // beginning at byte from (which counts as a character start whatever it is),
  // or kNone. Occurrences must fit in the text whole.
  std::size_t Find(std::string_view t, std::size_t from) const {
    const std::size_t m = s_.size();
    const std::size_t n = t.size();
    if (from >= n || n - from < m) return kNone;
    const std::size_t* fail = Table();
    CharacterStarts starts(t, from);
    std::size_t k = 0;  // bytes of s matched so far
    std::size_t i = from;
    while (i < n) {
      if (k == 0) {
        i = NextFirstByte(t, i);
        if (i == kNone) return kNone;
      }
      const unsigned char x = Fold(ByteAt(t, i));
      while (k > 0 && x != Fold(ByteAt(s_, k))) k = fail[k - 1];
      if (x == Fold(ByteAt(s_, k))) ++k;
      ++i;
      if (k == m) {
        // Occurrences come in increasing order, as CharacterStarts needs them.
        if (starts.At(i - m)) return i - m;
        k = fail[k - 1];
      }
    }
    return kNone;
  }

 private:
  unsigned char Fold(unsigned char c) const { return ignore_case_ ? AsciiLower(c) : c; }

  std::size_t NextFirstByte(std::string_view t, std::size_t i) const {
    if (first_ == first_other_case_) {
      const void* hit = std::memchr(t.data() + i, first_, t.size() - i);
      return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - t.data()) : kNone;
    }
    for (; i < t.size(); ++i) {
      const unsigned char c = ByteAt(t, i);
      if (c == first_ || c == first_other_case_) return i;
    }
    return kNone;
  }

  const std::size_t* Table() const { return large_.empty() ? small_.data() : large_.data(); }
  std::size_t* Table() { return large_.empty() ? small_.data() : large_.data(); }

  std::string_view s_;
  bool ignore_case_;
  unsigned char first_ = 0;
  unsigned char first_other_case_ = 0;
  std::array<std::size_t, 64> small_;
  std::vector<std::size_t> large_;
};

}  // namespace

std::int32_t FindText(std::string_view t, std::string_view s, std::int64_t start,
                      bool ignore_case) {
  const std::uint64_t from = start < 1 ? 0 : static_cast<std::uint64_t>(start - 1);
  if (from >= t.size()) return -1;
  if (s.empty()) return 1;
  const std::size_t hit = Matcher(s, ignore_case).Find(t, static_cast<std::size_t>(from));
  return hit == kNone ? -1 : ClampLength(hit + 1);
}

std::size_t FindIn(std::string_view t, std::string_view s, std::size_t from, std::size_t end) {
  end = std::min(end, t.size());
  if (from >= end || end - from < s.size()) return kNone;
  if (s.empty()) return from;
  if (s.size() > 2) return Matcher(s, false).Find(t.substr(0, end), from);
  // A byte or two (a bar, "//", a line break): the first byte found with
  // memchr, the second compared; no byte is read more than twice.
  CharacterStarts starts(t, from);
  const std::size_t last = end - s.size();  // the last place an occurrence fits
  for (std::size_t at = from; at <= last;) {
    const void* hit = std::memchr(t.data() + at, s[0], last + 1 - at);
    if (hit == nullptr) return kNone;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - t.data());
    if ((s.size() == 1 || t[at + 1] == s[1]) && starts.At(at)) return at;
    ++at;
  }
  return kNone;
}

int CompareText(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char> compares bytes as unsigned
  return (c > 0) - (c < 0);
}

TextList SplitText(std::string_view t, std::string_view d) {
  TextList pieces;
  if (t.empty()) return pieces;
  if (d.empty()) {
    pieces.emplace_back(t);
    return pieces;
  }
  const Matcher matcher(d, false);
  std::size_t piece = 0;
  for (std::size_t hit = matcher.Find(t, 0); hit != kNone; hit = matcher.Find(t, piece)) {
    pieces.emplace_back(t.substr(piece, hit - piece));
    piece = hit + d.size();
  }
  if (piece < t.size()) pieces.emplace_back(t.substr(piece));
  return pieces;
}

Text ReplaceText(std::string_view t, std::string_view s, std::string_view r, bool exact) {
  if (t.empty() || s.empty()) return Text(t);
  const Matcher matcher(s, !exact);
  Text out;
  std::size_t done = 0;
  for (std::size_t hit = matcher.Find(t, 0); hit != kNone; hit = matcher.Find(t, done)) {
    if (out.empty()) out.reserve(t.size());
    out.append(t.substr(done, hit - done));
    out.append(r);
    done = hit + s.size();
  }
  out.append(t.substr(done));
  return out;
}

void ReplaceTextInPlace(Text& t, std::string_view s, std::string_view r, bool exact) {
  if (t.empty() || s.empty() || r.size() != s.size()) return;
  const Matcher matcher(s, !exact);
  // Each search begins behind the bytes just written, so it reads t as it was.
  for (std::size_t hit = matcher.Find(t, 0); hit != kNone; hit = matcher.Find(t, hit + s.size())) {
    t.replace(hit, r.size(), r);
  }
}

}  // namespace linkmill
