// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/link.h"

#include "text/extract.h"
#include "text/gbk.h"
#include "text/text.h"

namespace linkmill {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The name: in the link followed by "#", between the hash followed by "|"
// and the first "#" after it. next_bar is the bar that closes the hash, when
// the hash stands between two bars.
Text NameOf(std::string_view link, const Text& hash, std::size_t next_bar) {
  if (link.find('#') != kNone) {
    return ExtractBetween(ConcatText({link, "#"}), ConcatText({hash, "|"}), "#");
  }
  // The hash and its closing bar are an occurrence of the start marker; an
  // earlier one would end with a "|" byte before that bar, at least as far in
  // as the hash is long. Only when there is such a byte is there anything to
  // search.
  const bool earlier_possible =
      next_bar == kNone || (hash.size() < next_bar &&
                            link.substr(hash.size(), next_bar - hash.size()).find('|') != kNone);
  std::size_t p = 0;
  if (earlier_possible) {
    const Text start = ConcatText({hash, "|"});
    const std::int32_t b = FindText(link, start, 1, true);
    if (b == -1) return Text(kUnknown);
    p = static_cast<std::size_t>(b - 1) + start.size();
  } else {
    p = next_bar + 1;
  }
  // Without a "#" of its own the link's only "#" is the one behind it, which
  // ends the name unless the walk from the name's start takes it as the
  // second byte of a character; then no later start marker finds one either.
  if (!CharacterStarts(link, p).At(link.size())) return Text(kUnknown);
  return Text(link.substr(p));
}

}  // namespace

// The fields as ExtractBetween reads them, from the positions of the first
// "//" and the first bars: none of the markers has a letter, so case does not
// matter, and a first match needs no later start marker.
Link ParseLink(std::string_view link) {
  const std::size_t n = link.size();
  const std::size_t bar = FindIn(link, "|", 0, n);
  const std::size_t next_bar = bar == kNone ? kNone : FindIn(link, "|", bar + 1, n);
  Link fields;
  fields.hash = next_bar == kNone ? Text(kUnknown) : Text(link.substr(bar + 1, next_bar - bar - 1));

  const std::size_t slashes = FindIn(link, "//", 0, n);
  std::size_t size_end = kNone;
  if (slashes != kNone) {
    const std::size_t p = slashes + 2;
    // The first bar from p: one of the two found, or one further on.
    size_end = bar != kNone && bar >= p             ? bar
               : next_bar != kNone && next_bar >= p ? next_bar
                                                    : FindIn(link, "|", p, n);
  }
  fields.size =
      size_end == kNone ? Text(kUnknown) : Text(link.substr(slashes + 2, size_end - slashes - 2));
  fields.name = NameOf(link, fields.hash, next_bar);
  return fields;
}

Text SerialText(int index) { return IntToText(std::int64_t{index} + 1); }

bool SameLink(const LinkRow& a, const LinkRow& b) {
  return a[kHashColumn] == b[kHashColumn] && a[kSizeColumn] == b[kSizeColumn] &&
         a[kNameColumn] == b[kNameColumn];
}

}  // namespace linkmill
