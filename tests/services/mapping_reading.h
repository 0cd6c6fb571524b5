// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole mapping file held in memory, through the reader import uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/mapping_file.h"

namespace linkmill::services::testing {

struct Fault {
  std::int64_t line = 0;
  std::string message;
};

struct MappingReading {
  std::vector<Mapping> mappings;
  std::vector<Fault> faults;
};

MappingReading ReadMappings(std::string_view bytes, FileCodePage code_page);

// The code page import would choose for bytes, and what it found.
CodePageGuess GuessCodePageOf(std::string_view bytes);

}  // namespace linkmill::services::testing
