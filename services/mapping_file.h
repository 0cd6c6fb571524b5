// SPDX-License-Identifier: GPL-3.0-or-later
// The text form of mappings that import reads and export writes: one mapping a
// line, three fields separated by tabs,
//   bdhd<TAB><bdhd hash, 32 hex><TAB><ed2k hash, 32 hex>
//   qvod<TAB><qvod hash, 40 hex><TAB><bdhd link>
// with blank lines and lines beginning "#" left out. Links are kept as GBK,
// the code page the client compares in; export writes UTF-8. Files are read a
// line at a time, so a file of any size takes the same memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "services/code_page.h"
#include "services/file_lines.h"
#include "services/store/mappings.h"

namespace linkmill::services {

enum class FileCodePage { kUtf8, kGbk };

// Reads the mapping lines of a file, one at a time.
class MappingReader {
 public:
  struct Line {
    std::int64_t number = 0;         // from 1
    std::optional<Mapping> mapping;  // none for a blank or comment line, or a fault
    std::string fault;               // why the line is bad, or empty
  };

  MappingReader(std::FILE* file, FileCodePage code_page);
  // The next line; false at the end of the file or when reading failed.
  bool Next(Line* line);
  bool failed() const { return lines_.failed(); }
  // Bytes taken from the file so far.
  std::int64_t consumed() const { return lines_.consumed(); }

 private:
  std::string Read(std::string_view text, Mapping* mapping);

  FileLines lines_;
  FileCodePage code_page_;
  CodePageConverter link_to_gbk_;
  std::int64_t number_ = 0;
};

// What a reading of a file's code page found: the file is UTF-8 when every
// line is; ambiguous_line is the first line (from 1, or 0 for none) that
// would read as other characters in GBK, in a form that suggests a GBK file.
struct CodePageGuess {
  FileCodePage code_page = FileCodePage::kUtf8;
  std::int64_t ambiguous_line = 0;
  std::string as_utf8;  // that line as UTF-8 gives it
  std::string as_gbk;   // and as GBK gives it, written in UTF-8
  bool failed = false;  // reading failed
};

// Reads the file to its end.
CodePageGuess GuessCodePage(std::FILE* file);

// Writes mapping lines in UTF-8.
class MappingWriter {
 public:
  MappingWriter();
  // The line of a mapping with its line end; nothing when its link is not
  // valid GBK.
  std::optional<std::string> Line(MappingKind kind, std::string_view key, std::string_view value);

 private:
  CodePageConverter gbk_to_utf8_;
};

}  // namespace linkmill::services
