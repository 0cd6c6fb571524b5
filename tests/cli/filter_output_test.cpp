// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-cli filter writes its list as the filter makes it; what it writes
// must be what the filter task leaves in the controls, printed whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/encoding.h"
#include "cli/filter_output.h"
#include "cli/output.h"
#include "cli/table_output.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

// What write put into a file.
template <typename Write>
std::string Written(Write write) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  EXPECT_TRUE(write(file));
  std::fflush(file);
  std::string bytes;
  std::rewind(file);
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

TEST(WriteFilteredListTest, WritesWhatTheFilterTaskLeavesInTheControls) {
  const std::string bdhd = "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|Velmora01.rmvb";
  const std::string qvod = "qvod://1|EB2F5E6BE05074D8D2229C9B778D1CFA60000001|\xD3\xB0.rmvb|";
  // More clean text than one piece and more rows than one batch, a lead byte
  // before many of the line breaks, fields that --rows escapes and that a
  // table quotes or guards.
  std::string big;
  for (int i = 0; big.size() < (700u << 10); ++i) {
    big += "\xD7\xEE " + qvod + std::to_string(i) + " x " + bdhd + "\t\\=," + std::to_string(i) +
           "\xB5\r\n";
  }
  struct Case {
    std::string name;
    Text input;
  };
  const Case cases[] = {
      {"two links", "see " + bdhd + " and " + qvod + "\r\n"},
      {"escaped", "bdhd%3A%2F%2F238002442%7C016E2D91F30162F17D6AE5B19F19F09C%7C%u4E2D.rmvb"},
      {"nothing found", "bdhd: qvod://"},
      {"a formula for a name", "bdhd://1|016E2D91F30162F17D6AE5B19F19F09C|=cmd\"x\".rmvb\n"},
      {"a big paste", big},
  };
  const OutputForm forms[] = {OutputForm::kRows, OutputForm::kState, OutputForm::kTsv,
                              OutputForm::kCsv};
  for (const Case& c : cases) {
    MemoryControls controls(c.input);
    LatestOnly filters;
    const std::optional<int> count = RunFilter(controls, filters.Begin());
    ASSERT_TRUE(count.has_value());
    for (const OutputForm form : forms) {
      for (const Encoding encoding : {Encoding::kUtf8, Encoding::kGbk}) {
        SCOPED_TRACE(c.name + ", form " + std::to_string(static_cast<int>(form)) +
                     (encoding == Encoding::kGbk ? ", GBK" : ", UTF-8"));
        Options options;
        options.command = Command::kFilter;
        options.output = form;
        options.encoding = encoding;
        const std::string want = Written([&](std::FILE* out) {
          return IsTableOutput(options) ? WriteListTable(controls, options, out)
                                        : WriteOutput(controls, options, out);
        });
        // Read where it lies, and decoded over a copy of its own.
        for (const bool owned : {false, true}) {
          Text own = owned ? c.input : Text();
          int rows = -1;
          const std::string got = Written([&](std::FILE* out) {
            return WriteFilteredList(c.input, owned ? &own : nullptr, options, out, rows);
          });
          EXPECT_EQ(rows, *count) << owned;
          ASSERT_EQ(got.size(), want.size()) << owned;
          EXPECT_TRUE(got == want) << owned;
        }
      }
    }
  }
}

}  // namespace
}  // namespace linkmill
