// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/copy.h"

#include "text/text.h"

namespace linkmill {

namespace {

// Adds a link cell and its line end to links when "复制" copies it: a cell
// of at least 2 bytes. Whether it did.
bool AppendCopiedLink(std::string_view link_cell, std::string_view line_end, Text& links) {
  if (TextLength(link_cell) < 2) return false;
  links += link_cell;
  links += line_end;
  return true;
}

}  // namespace

Text CopiedLinks(const std::vector<LinkRow>& rows, std::string_view line_end) {
  Text links;
  for (const LinkRow& row : rows) AppendCopiedLink(row[kLinkColumn], line_end, links);
  return links;
}

Text CopiedLinks(const RowStore& rows, std::string_view line_end, int* copied) {
  Text links;
  int count = 0;
  for (int row = 0; row < rows.Size(); ++row) {
    count += AppendCopiedLink(rows.Cell(row, kLinkColumn), line_end, links);
  }
  if (copied) *copied = count;
  return links;
}

}  // namespace linkmill
