// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_output.h"

#include <map>

#include "links/list_table.h"

namespace linkmill {

bool IsTableOutput(const Options& options) {
  return options.output == OutputForm::kTsv || options.output == OutputForm::kCsv;
}

bool WriteListTable(MemoryControls& controls, const Options& options, std::FILE* out) {
  const std::map<int, FailedRow> failures = controls.Failures();
  const std::string table = ListAsTable(
      controls.Rows(), options.output == OutputForm::kCsv ? TableFormat::kCsv : TableFormat::kTsv,
      [&failures](std::size_t row) {
        const auto found = failures.find(static_cast<int>(row));
        return found == failures.end() ? FailedRow() : found->second;
      });
  return std::fwrite(table.data(), 1, table.size(), out) == table.size();
}

}  // namespace linkmill
