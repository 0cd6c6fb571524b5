#include "links/filter.h"

#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <system_error>

#include "links/scan.h"
#include "text/codepage.h"
#include "text/size.h"
#include "text/text.h"

namespace linkmill {

namespace {

// The extension is what follows the last dot; a bdhd name without a dot has
// none, a qvod name without a dot is its own extension.
Text Extension(const Text& name, Scheme scheme) {
  const TextList pieces = SplitText(name, ".");
  const std::int32_t least = scheme == Scheme::kBdhd ? 2 : 1;
  return ListCount(pieces) >= least ? ListItem(pieces, ListCount(pieces)) : Text();
}

// The row of one clean link; none when the line is the continuation of a
// link that ran on over a line break.
std::optional<LinkRow> RowOf(std::string_view line, Scheme scheme) {
  const SchemeTraits& traits = TraitsOf(scheme);
  if (FindText(line, traits.prefix) == -1) return std::nullopt;
  Link link = ParseLink(line);
  LinkRow row;
  row[kTypeColumn] = traits.type;
  row[kExtensionColumn] = Extension(link.name, scheme);
  row[kNameColumn] = std::move(link.name);
  // Sizes of 2 GiB and more are common; they are read in 64 bits.
  row[kSizeColumn] = FormatSize(TextToInt64(link.size), 2, true);
  row[kHashColumn] = std::move(link.hash);
  row[kLinkColumn] = line;
  return row;
}

// The clean links of one scheme and their rows.
FilterResult FilterScheme(const Text& text, Scheme scheme) {
  FilterResult found;
  found.clean_text = ScanLinks(text, scheme);
  for (const Text& line : SplitText(found.clean_text, "\r\n")) {
    if (std::optional<LinkRow> row = RowOf(line, scheme)) found.rows.push_back(std::move(*row));
  }
  return found;
}

// Below this size a second thread costs more than it saves.
constexpr std::size_t kParallelFrom = 256 << 10;

// The qvod half on a thread of its own beside the bdhd half, for a big text.
std::future<FilterResult> FilterQvodAside(const Text& text) {
  if (text.size() >= kParallelFrom) {
    try {
      return std::async(std::launch::async, FilterScheme, std::cref(text), Scheme::kQvod);
    } catch (const std::system_error&) {
      // No thread to spare: the qvod half runs after the bdhd half.
    }
  }
  return std::async(std::launch::deferred, FilterScheme, std::cref(text), Scheme::kQvod);
}

}  // namespace

Text DecodeWhenEscaped(Text text) {
  if (FindText(text, "%3A") == -1 || FindText(text, "%7C") == -1) return text;
  text = ReplaceText(text, "%u", "\\u", true);
  return UnescapeUnicode(PercentDecode(text));
}

FilterResult FilterLinks(std::string_view input) {
  // The line break gives the last link of the box a terminator.
  const Text text = DecodeWhenEscaped(ConcatText({input, "\r\n"}));
  std::future<FilterResult> qvod_aside = FilterQvodAside(text);
  FilterResult result = FilterScheme(text, Scheme::kBdhd);
  FilterResult qvod = qvod_aside.get();
  result.rows.insert(result.rows.end(), std::make_move_iterator(qvod.rows.begin()),
                     std::make_move_iterator(qvod.rows.end()));
  result.clean_text += qvod.clean_text;
  return result;
}

}  // namespace linkmill
