// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/add_links_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

using ::testing::ElementsAre;

// H32 holds 32 hex digits and H40 holds 40; the links below place them between the size and the
// file name.
const Text H32 = "016E2D91F30162F17D6AE5B19F19F09C";
const Text H40 = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
const Text kBdhd = "bdhd://238002442|" + H32 + "|Velmora01.rmvb";
const Text kQvod = "qvod://161941792|" + H40 + "|Velmora-01.rmvb";
const Text kWhileConverting =  // 正在进行的转换不受影响，新加入的行等下次“转换”......
    "\xD5\xFD\xD4\xDA\xBD\xF8\xD0\xD0\xB5\xC4\xD7\xAA\xBB\xBB\xB2\xBB\xCA\xDC\xD3\xB0\xCF\xEC\xA3\xAC"
    "\xD0\xC2\xBC\xD3\xC8\xEB\xB5\xC4\xD0\xD0\xB5\xC8\xCF\xC2\xB4\xCE\xA1\xB0\xD7\xAA\xBB\xBB\xA1\xB1"
    "......";

// 收到地址N条，新加入列表M条......
Text ArrivedLine(int arrived, int added) {
  // The counts are spliced between fixed byte runs. ArrivedLine(3, 1) fits the "both, twice" case:
  // three links were found in the text, and one was new.
  return "\xCA\xD5\xB5\xBD\xB5\xD8\xD6\xB7" + std::to_string(arrived) +
         "\xCC\xF5\xA3\xAC\xD0\xC2\xBC\xD3\xC8\xEB\xC1\xD0\xB1\xED" + std::to_string(added) +
         "\xCC\xF5......";
}

// Links handed over join the list below its rows, the converted ones
// included; what the list holds already, and the input box, stay.
TEST(RunAddLinksTest, AddsOnlyNewLinksBelowTheRows) {
  // Each case gives the text handed over, whether a conversion is running, the rows it should add,
  // and the log lines it should write.
  const struct {
    const char* name;
    Text text;
    bool converting;
    int want_added;
    std::vector<Text> want_log;
  } cases[] = {
      {"a new link", kQvod + "\r\n", false, 1, {ArrivedLine(1, 1)}},
      {"a link listed already", "see " + kBdhd + "\r\n", false, 0, {ArrivedLine(1, 0)}},
      {"both, twice", kBdhd + "\r\n" + kQvod + "\r\n" + kQvod + "\r\n", false, 1,
       {ArrivedLine(3, 1)}},
      {"while converting", kQvod + "\r\n", true, 1, {ArrivedLine(1, 1), kWhileConverting}},
      {"no link", "hello", true, 0, {ArrivedLine(0, 0)}},
  };
  // Every case starts from fresh controls whose input box holds kBdhd, filtered into one row.
  for (const auto& c : cases) {
    MemoryControls controls(kBdhd + "\r\n");
    LatestOnly filters;
    // A whole filter turn, from Begin to End, so that the list holds that row before the
    // hand-over.
    const LatestOnly::Turn filter = filters.Begin();
    ASSERT_EQ(RunFilter(controls, filter), 1) << c.name;
    filters.End(filter);
    // The listed row has been converted: the hand-over still knows it.
    controls.SetCell(0, kTypeColumn, "ED2K");
    // With row 0 rewritten to its ed2k form, the "a link listed already" case shows that the bdhd
    // link still counts as listed.
    controls.SetCell(0, kLinkColumn, "ed2k://|file|Velmora01.rmvb|238002442|" + H32 + "|/");
    const std::vector<LinkRow> before = controls.Rows();
    // Only the log lines after this point, the ones the hand-over writes, are compared.
    const std::size_t log_before = controls.LogMessages().size();

    // Watch is taken after End, so no newer filter has replaced the list.
    const AddedLinks added = RunAddLinks(controls, filters.Watch(), c.text, c.converting);

    EXPECT_EQ(added.added, c.want_added) << c.name;
    const std::vector<LinkRow> rows = controls.Rows();
    ASSERT_EQ(rows.size(), before.size() + static_cast<std::size_t>(c.want_added)) << c.name;
    EXPECT_EQ(rows[0], before[0]) << c.name;
    if (c.want_added == 1) {
      // The qvod row gets serial 2; its size of 161941792 bytes is shown as 154.44MB.
      EXPECT_THAT(rows[1], ElementsAre("2", "QVOD", "Velmora-01.rmvb", "rmvb", "154.44MB", H40,
                                       kQvod))
          << c.name;
    }
    // The hand-over reads c.text, never the input box.
    EXPECT_EQ(controls.ReadInput(), kBdhd + "\r\n") << c.name;
    const std::vector<Text> log = controls.LogMessages();
    EXPECT_EQ(std::vector<Text>(log.begin() + static_cast<long>(log_before), log.end()),
              c.want_log)
        << c.name;
  }
}

// A filter begun after the hand-over replaces the list: the hand-over adds
// nothing to the new list.
TEST(RunAddLinksTest, AddsNothingOnceAFilterReplacesTheList) {
  MemoryControls controls;
  LatestOnly filters;
  // Watch comes before Begin, so the Begin that follows makes this turn stale.
  const LatestOnly::Turn watch = filters.Watch();
  filters.Begin();
  // No row is added and nothing is logged, not even the arrived line.
  RunAddLinks(controls, watch, kBdhd + "\r\n", false);
  EXPECT_TRUE(controls.Rows().empty());
  EXPECT_TRUE(controls.LogMessages().empty());
}

}  // namespace
}  // namespace linkmill
