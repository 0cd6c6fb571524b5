// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting clean bdhd and qvod links out of free text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "links/link.h"
#include "text/types.h"

namespace linkmill {

// The clean links of one scheme in text, each followed by "\r\n", in the order
// of the segments they came from; the empty text when there is none.
Text ScanLinks(std::string_view text, Scheme scheme);

// ScanLinks of text followed by "\r\n", without the copy of a big text that
// appending it would take.
Text ScanLinksBeforeLineBreak(std::string_view text, Scheme scheme);

// The clean links of one scheme as a scan finds them, before they are
// written: where each lies in the text, so that the links of both schemes can
// be written once into a text of their exact size. Refers to the text.
class FoundLinks {
 public:
  FoundLinks(std::string_view text, std::string_view prefix) : text_(text), prefix_(prefix) {}

  // The number of links, and the bytes AppendTo writes.
  std::size_t Count() const { return spans_.size(); }
  std::size_t Size() const { return size_; }
  // Appends link i (from 0) followed by "\r\n".
  void AppendLink(std::size_t i, Text& out) const;
  // Appends the links, each followed by "\r\n", as ScanLinks gives them.
  void AppendTo(Text& out) const;

  // The link with a body that lies in the text, followed by the "\r" of the
  // line break after the text when cr_after.
  void Add(std::string_view body, bool cr_after);

 private:
  struct Span {
    enum Kind : std::uint8_t { kInText, kCrAfter, kApart };
    std::size_t begin;   // in the text; for kApart, the place in apart_
    std::size_t length;  // of the body after its clean-up
    Kind kind;
  };
  std::string_view text_;
  std::string_view prefix_;
  std::vector<Span> spans_;
  std::vector<Text> apart_;  // links whose clean-up is more than a cut
  std::size_t size_ = 0;
};

// The scan of text, followed by "\r\n" when line_break_after.
FoundLinks FindLinks(std::string_view text, Scheme scheme, bool line_break_after);

}  // namespace linkmill
