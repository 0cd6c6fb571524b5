// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_output.h"

#include "links/list_table.h"

namespace linkmill {

bool IsTableOutput(const Options& options) {
  return options.output == OutputForm::kTsv || options.output == OutputForm::kCsv;
}

bool WriteListTable(MemoryControls& controls, const Options& options, std::FILE* out) {
  const std::string table = ListAsTable(
      controls.Rows(), options.output == OutputForm::kCsv ? TableFormat::kCsv : TableFormat::kTsv);
  return std::fwrite(table.data(), 1, table.size(), out) == table.size();
}

}  // namespace linkmill
