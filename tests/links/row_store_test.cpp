// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/row_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/filter.h"

namespace linkmill {
namespace {

const Text H32 = "016E2D91F30162F17D6AE5B19F19F09C";

// Rows whose cells lie in their link as the filter's do, and rows whose
// cells only nearly do: each must read back byte for byte.
const struct {
  const char* name;
  LinkRow row;
} kRows[] = {
    {"filtered bdhd",
     {"", "BDHD", "a.rmvb", "rmvb", "1.00 KB", H32, "bdhd://1024|" + H32 + "|a.rmvb"}},
    {"all empty", {}},
    {"name not at the link's end",
     {"", "QVOD", "a.rmvb", "rmvb", "0 B", "H", "qvod://1|H|a.rmvb|"}},
    {"hash elsewhere in the link", {"", "BDHD", "", "", "", "X", "bdhd://X|Y|X"}},
    {"hash longer than the rest", {"", "BDHD", "", "", "", "|bc|", "a|bc"}},
    {"extension not the name's end", {"", "BDHD", "a.b.c", "b", "", "", "x"}},
    {"converted", {"7", "ED2K", "n", "", "", "", "ed2k://|file|n|1|H|/"}},
    {"type in lower case", {"", "bdhd", "", "", "", "", ""}},
    {"a link that reads as a type", {"", "BDHD", "BDHD", "", "", "DHD", "BDHD"}},
    {"bytes beyond GBK",
     {"", "\x81\x30\x81\x30", "\xFF\x80", "\x80", "", "\x84\x31\xA4\x39", "\x81"}},
};

// Cells too big to share a block.
const LinkRow kBigRow = {"", "BDHD", Text(300000, 'n'), "", "", "", Text(300001, 'l')};

// Cells of 16 MiB, more than a cell's size field holds, and small views
// into them.
LinkRow HugeRow() {
  const Text name(std::size_t{1} << 24, 'n');
  return {"", "BDHD", name, "n", "", "H", "bdhd://1|H|" + name};
}

TEST(RowStoreTest, CellsReadBackAsAppended) {
  RowStore store;
  std::vector<LinkRow> want;
  // Enough rows that small cells fill many blocks.
  for (int round = 0; round < 2000; ++round) {
    if (round == 1000) {
      store.Append(kBigRow);
      want.push_back(kBigRow);
    }
    if (round == 1500) {
      store.Append(HugeRow());
      want.push_back(HugeRow());
    }
    for (const auto& c : kRows) {
      LinkRow row = c.row;
      row[kNameColumn] += std::to_string(round);
      store.Append(row);
      want.push_back(row);
    }
  }
  ASSERT_EQ(store.Size(), static_cast<int>(want.size()));
  for (int row = 0; row < store.Size(); ++row) {
    for (int column = 0; column < kColumnCount; ++column) {
      ASSERT_EQ(store.Cell(row, column), want[row][column])
          << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(store.Rows(), want);
}

TEST(RowStoreTest, NumberedRowsSetCellsAndClear) {
  RowStore store;
  store.AppendNumbered(kRows[0].row);
  store.AppendEmpty();
  store.AppendNumbered({"99", "QVOD"});
  EXPECT_EQ(store.Cell(0, kSerialColumn), "1");
  EXPECT_EQ(store.Cell(1, kSerialColumn), "");
  EXPECT_EQ(store.Cell(2, kSerialColumn), "3");  // numbered by its place, not as given
  LinkRow first = kRows[0].row;
  first[kSerialColumn] = "1";
  EXPECT_EQ(store.Row(0), first);

  // A cell set again reads its new text; the cells that were views into the
  // old link keep theirs.
  store.SetCell(0, kLinkColumn, "ed2k://|file|a.rmvb|1024|E|/");
  store.SetCell(0, kTypeColumn, "ED2K");
  store.SetCell(0, kSerialColumn, "");
  store.SetCell(1, kHashColumn, "h");
  EXPECT_EQ(store.Cell(0, kLinkColumn), "ed2k://|file|a.rmvb|1024|E|/");
  EXPECT_EQ(store.Cell(0, kTypeColumn), "ED2K");
  EXPECT_EQ(store.Cell(0, kSerialColumn), "");
  EXPECT_EQ(store.Cell(0, kNameColumn), "a.rmvb");
  EXPECT_EQ(store.Cell(0, kHashColumn), H32);
  EXPECT_EQ(store.Cell(1, kHashColumn), "h");

  store.Clear();
  EXPECT_EQ(store.Size(), 0);
  store.AppendNumbered(kRows[6].row);
  EXPECT_EQ(store.Cell(0, kSerialColumn), "1");
  EXPECT_EQ(store.Cell(0, kLinkColumn), kRows[6].row[kLinkColumn]);
}

// Failures are kept by row; a reason like the one before shares its bytes,
// which must not mix up the reasons of rows that failed otherwise.
TEST(RowStoreTest, FailuresReadBackByRowUntilCleared) {
  RowStore store;
  for (int i = 0; i < 4; ++i) store.AppendNumbered(kRows[0].row);
  const FailedRow refused = {"bdhd://1|H|a", "refused"};
  const FailedRow silent = {"qvod://2|Q|b|", "silent"};
  store.SetFailure(1, refused);
  store.SetFailure(2, silent);
  store.SetFailure(3, {"bdhd://3|H|c", "refused"});
  store.AppendNumbered(kRows[1].row);  // after the failures were first kept
  const std::vector<FailedRow> want = {{}, refused, silent, {"bdhd://3|H|c", "refused"}, {}};
  for (int row = 0; row < store.Size(); ++row) {
    EXPECT_EQ(store.Failure(row), want[row]) << "row " << row;
    EXPECT_EQ(store.FailureReason(row), want[row].reason) << "row " << row;
  }

  store.SetFailure(1, {refused.original_link, "silent"});  // failed again, otherwise
  store.SetFailure(2, {"", ""});                            // converted this time
  store.SetFailure(4, refused);
  EXPECT_EQ(store.Failure(1), FailedRow({refused.original_link, "silent"}));
  EXPECT_EQ(store.Failure(2), FailedRow());
  EXPECT_EQ(store.Failure(3).reason, "refused");
  EXPECT_EQ(store.Failure(4), refused);

  store.Clear();
  store.AppendNumbered(kRows[0].row);
  store.AppendNumbered(kRows[0].row);
  EXPECT_EQ(store.Failure(1), FailedRow());
  EXPECT_EQ(store.FailureReason(1), "");
}

// A hand-over adds the links a stored list lacks, whatever cells lie in the
// store's blocks or in the rows' links.
TEST(RowStoreTest, NewRowsLeaveOutStoredLinks) {
  RowStore store;
  for (const LinkRow& row : {kRows[0].row, kRows[2].row}) store.AppendNumbered(row);
  LinkRow renamed = kRows[0].row;
  renamed[kNameColumn] = "b.rmvb";
  const std::vector<LinkRow> arriving = {kRows[2].row, renamed, kRows[6].row, renamed};
  EXPECT_EQ(NewRows(store, arriving), (std::vector<LinkRow>{renamed, kRows[6].row}));
}

}  // namespace
}  // namespace linkmill
