// SPDX-License-Identifier: GPL-3.0-or-later
// The whole filter task on in-memory controls: whatever the input box holds,
// the task fills the rows and the input box as the filter done step by step
// does, numbered from 1, and writes its three log lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "support/literal_text.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"
#include "text/text.h"

using linkmill::Text;
using linkmill::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  linkmill::MemoryControls controls(Text(reinterpret_cast<const char*>(data), size));
  linkmill::LatestOnly filters;
  linkmill::RunFilter(controls, filters.Begin());

  const auto rows = controls.Rows();
  const auto log = controls.LogMessages();
  Require(log.size() == 3, "the filter did not write its three log lines");
  // 找到地址共 + count + 条......
  Require(log[2] == "\xD5\xD2\xB5\xBD\xB5\xD8\xD6\xB7\xB9\xB2" + std::to_string(rows.size()) +
                        "\xCC\xF5......",
          "the last log line does not count the rows");
  // The rows and the input box, against the filter done step by step.
  const linkmill::testing::LiteralFilterResult want =
      linkmill::testing::LiteralFilter(std::string_view(reinterpret_cast<const char*>(data), size));
  Require(rows.size() == want.rows.size(), "the filter found another number of rows");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    linkmill::LinkRow expected = want.rows[r];
    expected[0] = std::to_string(r + 1);
    Require(rows[r] == expected, "a row differs from the literal filter's");
  }
  Require(controls.ReadInput() == want.clean_text,
          "the input box differs from the literal filter's clean links");
  return 0;
}
