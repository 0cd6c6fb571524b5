// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_output.h"

#include "links/list_table.h"

namespace linkmill {

// These are the two forms that RenderOutput leaves to WriteListTable.
bool IsTableOutput(const Options& options) {
  return options.output == OutputForm::kTsv || options.output == OutputForm::kCsv;
}

bool WriteListTable(MemoryControls& controls, const Options& options, std::FILE* out) {
  bool written = true;
  controls.ReadRows([&](const RowStore& rows) {
    WriteListAsTable(
        rows, options.output == OutputForm::kCsv ? TableFormat::kCsv : TableFormat::kTsv,
        [&](std::string_view lines) {
          // fwrite comes first in the &&, so later pieces are still written after a failure; a
          // short write counts as failed.
          written = std::fwrite(lines.data(), 1, lines.size(), out) == lines.size() && written;
        });
  });
  return written;
}

}  // namespace linkmill
