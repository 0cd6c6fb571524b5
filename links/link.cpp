#include "links/link.h"

#include "text/extract.h"
#include "text/text.h"

namespace linkmill {

Link ParseLink(std::string_view link) {
  Link fields;
  fields.size = ExtractBetween(link, "//", "|");
  fields.hash = ExtractBetween(link, "|", "|");
  // A clean link holds no "#", so the name runs to its end.
  fields.name = ExtractBetween(ConcatText({link, "#"}), ConcatText({fields.hash, "|"}), "#");
  return fields;
}

Text SerialText(int index) { return IntToText(std::int64_t{index} + 1); }

}  // namespace linkmill
