// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/mapping_file.h"

#include <algorithm>
#include <array>

#include "links/link.h"
#include "links/link_check.h"
#include "services/hash_key.h"

namespace linkmill::services {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// An empty line counts as blank too, since all_of over no bytes is true.
bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The three tab-separated fields of a line, or nothing when it has another count.
std::optional<std::array<std::string_view, 3>> Fields(std::string_view line) {
  std::array<std::string_view, 3> fields;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t tab = line.find('\t');
    // Exactly three fields: the first two must end at a tab and the last must have none. "a\tb\tc"
    // passes, "a\tb" fails at the second field and "a\tb\tc\td" at the third; empty fields pass
    // here and are refused by the field checks.
    if ((tab == std::string_view::npos) != (i == 2)) return std::nullopt;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
  }
  return fields;
}

}  // namespace

MappingReader::MappingReader(std::FILE* file, FileCodePage code_page)
    : lines_(file),
      code_page_(code_page),
      link_to_gbk_(code_page == FileCodePage::kGbk ? kGbk : kUtf8, kGbk) {}

bool MappingReader::Next(Line* line) {
  std::string_view text;
  bool too_long = false;
  // The line number counts every line read, blank, comment and faulty ones included, so messages
  // point at the file's own lines.
  if (!lines_.Next(&text, &too_long)) return false;
  *line = {};
  line->number = ++number_;
  // Only the first line of a UTF-8 file loses a byte order mark.
  if (number_ == 1 && code_page_ == FileCodePage::kUtf8 && text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  if (too_long) {
    line->fault = "the line is longer than " + std::to_string(FileLines::kMaxLineBytes) + " bytes";
  } else if (!IsBlank(text) && !text.starts_with('#')) {
    Mapping mapping;
    line->fault = Read(text, &mapping);
    if (line->fault.empty()) line->mapping = std::move(mapping);
  }
  return true;
}

// Reads one mapping line into *mapping, or says what is wrong with it.
std::string MappingReader::Read(std::string_view text, Mapping* mapping) {
  const auto fields = Fields(text);
  if (!fields) return "expected three fields separated by tabs";
  const auto [kind, key, value] = *fields;
  if (kind == "bdhd") {
    // The bdhd key is upper-cased for storage; the ed2k value is stored in the case it was written
    // in.
    if (!IsHexDigits(key, kBdhd.hash_length)) return "the bdhd hash is not 32 hexadecimal digits";
    if (!IsHexDigits(value, kEd2kHashLength)) return "the ed2k hash is not 32 hexadecimal digits";
    *mapping = {MappingKind::kBdhd, UpperHex(key), std::string(value)};
    return {};
  }
  if (kind == "qvod") {
    if (!IsHexDigits(key, kQvod.hash_length)) return "the qvod hash is not 40 hexadecimal digits";
    // GBK to GBK keeps the bytes and checks that they are valid GBK.
    std::optional<std::string> link = link_to_gbk_(value);
    // Which message: a GBK file failed its GBK check; a UTF-8 file that is valid UTF-8 must hold a
    // character GBK cannot write; otherwise the bytes are not UTF-8.
    if (!link) {
      return code_page_ == FileCodePage::kGbk ? "the link is not valid GBK"
             : IsValidUtf8(value)             ? "the link holds a character GBK lacks"
                                              : "the link is not valid UTF-8";
    }
    // The link is checked after conversion, so the rules apply to its GBK bytes.
    const std::string_view fault = BdhdLinkFault(*link);
    if (!fault.empty()) return std::string(fault);
    *mapping = {MappingKind::kQvod, UpperHex(key), std::move(*link)};
    return {};
  }
  return "the first field is neither \"bdhd\" nor \"qvod\"";
}

CodePageGuess GuessCodePage(std::FILE* file) {
  CodePageGuess guess;
  CodePageConverter gbk_to_utf8(kGbk, kUtf8);
  FileLines lines(file);
  std::string_view text;
  bool too_long = false;
  for (std::int64_t number = 1; lines.Next(&text, &too_long); ++number) {
    if (!IsValidUtf8(text)) {
      // The first line that is not valid UTF-8 settles it: the scan stops, and any ambiguous line
      // found so far is dropped.
      guess = {};
      guess.code_page = FileCodePage::kGbk;
      return guess;
    }
    // Only the first line that HasOnlyTwoByteUtf8 accepts and that also converts from GBK is kept
    // as the example for the warning.
    if (guess.ambiguous_line == 0 && HasOnlyTwoByteUtf8(text)) {
      if (std::optional<std::string> as_gbk = gbk_to_utf8(text)) {
        guess.ambiguous_line = number;
        guess.as_utf8 = text;
        guess.as_gbk = std::move(*as_gbk);
      }
    }
  }
  guess.failed = lines.failed();
  return guess;
}

MappingWriter::MappingWriter() : gbk_to_utf8_(kGbk, kUtf8) {}

std::optional<std::string> MappingWriter::Line(MappingKind kind, std::string_view key,
                                               std::string_view value) {
  std::string line = kind == MappingKind::kBdhd ? "bdhd\t" : "qvod\t";
  line += key;
  line += '\t';
  if (kind == MappingKind::kBdhd) {
    line += value;
  } else {
    // Only qvod links are converted; a bdhd value is written as stored.
    std::optional<std::string> link = gbk_to_utf8_(value);
    if (!link) return std::nullopt;
    line += *link;
  }
  line += '\n';
  return line;
}

}  // namespace linkmill::services
