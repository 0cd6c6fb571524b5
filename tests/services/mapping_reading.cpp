// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/mapping_reading.h"

#include <cstdio>

namespace linkmill::services::testing {
namespace {

// A read-only stream over bytes; fmemopen wants a mutable buffer and a
// non-zero size.
struct MemoryFile {
  // Declared before file on purpose: members are initialized in declaration order, and file points
  // into this buffer, so the buffer must exist first and outlive the stream.
  std::string bytes;
  std::FILE* file;
  // Empty input becomes one newline, so fmemopen always gets a non-zero size; a blank line gives
  // no fault and no mapping, so the reading stays empty.
  explicit MemoryFile(std::string_view b)
      : bytes(b.empty() ? std::string(1, '\n') : std::string(b)),
        file(fmemopen(bytes.data(), bytes.size(), "rb")) {}
  ~MemoryFile() { std::fclose(file); }
};

}  // namespace

MappingReading ReadMappings(std::string_view bytes, FileCodePage code_page) {
  MemoryFile memory(bytes);
  MappingReader reader(memory.file, code_page);
  MappingReading reading;
  MappingReader::Line line;
  // A line may carry a fault, a mapping, or neither, as with comments and blank lines; both lists
  // keep file order, and reading goes on past a fault.
  while (reader.Next(&line)) {
    if (!line.fault.empty()) reading.faults.push_back({line.number, line.fault});
    if (line.mapping) reading.mappings.push_back(*line.mapping);
  }
  return reading;
}

CodePageGuess GuessCodePageOf(std::string_view bytes) {
  MemoryFile memory(bytes);
  return GuessCodePage(memory.file);
}

}  // namespace linkmill::services::testing
