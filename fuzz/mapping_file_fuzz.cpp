// SPDX-License-Identifier: GPL-3.0-or-later
// The services' mapping-file reader, in both code pages: every mapping it
// accepts is well formed, every fault names a line of the file, and what
// export writes reads back as the same mappings without a fault.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "links/link.h"
#include "links/link_check.h"
#include "services/hash_key.h"
#include "services/mapping_file.h"

using linkmill::fuzz::Require;
namespace services = linkmill::services;

namespace {

struct Reading {
  std::vector<services::Mapping> mappings;
  std::int64_t lines = 0;
  bool faults = false;
};

// Reads bytes through the reader import uses, checking each line as it comes.
Reading Read(std::string bytes, services::FileCodePage code_page) {
  Reading reading;
  if (bytes.empty()) return reading;
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  services::MappingReader reader(file, code_page);
  services::MappingReader::Line line;
  while (reader.Next(&line)) {
    Require(line.number == ++reading.lines, "lines are not numbered one by one");
    Require(line.fault.empty() || !line.mapping, "a bad line gave a mapping");
    reading.faults = reading.faults || !line.fault.empty();
    if (line.mapping) reading.mappings.push_back(*line.mapping);
  }
  std::fclose(file);
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (auto code_page : {services::FileCodePage::kUtf8, services::FileCodePage::kGbk}) {
    const Reading read = Read(bytes, code_page);
    Require(read.lines <= static_cast<std::int64_t>(size), "more lines than bytes");
    std::string written;
    services::MappingWriter writer;
    for (const services::Mapping& m : read.mappings) {
      const bool bdhd = m.kind == services::MappingKind::kBdhd;
      Require(linkmill::IsHexDigits(
                  m.key, bdhd ? linkmill::kBdhd.hash_length : linkmill::kQvod.hash_length) &&
                  services::UpperHex(m.key) == m.key &&
                  (bdhd ? linkmill::IsHexDigits(m.value, linkmill::kEd2kHashLength)
                        : linkmill::BdhdLinkFault(m.value).empty()),
              "an accepted mapping is malformed");
      const auto line = writer.Line(m.kind, m.key, m.value);
      Require(line.has_value(), "an accepted mapping cannot be written");
      written += *line;
    }
    const Reading again = Read(written, services::FileCodePage::kUtf8);
    Require(!again.faults, "written mappings read back with faults");
    Require(again.mappings == read.mappings, "written mappings read back otherwise");
  }
  return 0;
}
