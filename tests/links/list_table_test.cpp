// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/list_table.h"

#include <gtest/gtest.h>

namespace linkmill {
namespace {

const std::string kTsvHeader = "序\t类型\t文件名\t后缀\t大小\t哈希值\t地址\t原地址\t失败原因\n";
const std::string kCsvHeader =
    "\xEF\xBB\xBF序,类型,文件名,后缀,大小,哈希值,地址,原地址,失败原因\r\n";

// A store of rows and their failures, as the window and the CLI keep them.
RowStore StoreOf(const std::vector<LinkRow>& rows, const FailureOfRow& failure_of = {}) {
  RowStore store;
  for (const LinkRow& row : rows) store.Append(row);
  if (failure_of) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
      store.SetFailure(static_cast<int>(row), failure_of(row));
    }
  }
  return store;
}

std::string TableOf(const std::vector<LinkRow>& rows, TableFormat format,
                    const FailureOfRow& failure_of = {}) {
  return ListAsTable(StoreOf(rows, failure_of), format);
}

TEST(ListAsTableTest, WritesAHeaderAndEveryRowAsUtf8) {
  const LinkRow plain = {
      "1", "BDHD", "\xCE\xB4\xD6\xAA", ".rmvb", "1.2MB", "H", "bdhd://1|H|\xCE\xB4\xD6\xAA.rmvb"};
  const LinkRow awkward = {"2", "QVOD", "a,b\t\"c\"", "", "", "\xFF", "x\r\ny"};
  const struct {
    const char* name;
    std::vector<LinkRow> rows;
    TableFormat format;
    std::string want;
  } cases[] = {
      {"no rows, tsv", {}, TableFormat::kTsv, kTsvHeader},
      {"no rows, csv", {}, TableFormat::kCsv, kCsvHeader},
      {"gbk cells, tsv",
       {plain},
       TableFormat::kTsv,
       kTsvHeader + "1\tBDHD\t未知\t.rmvb\t1.2MB\tH\tbdhd://1|H|未知.rmvb\t\t\n"},
      {"gbk cells, csv",
       {plain},
       TableFormat::kCsv,
       kCsvHeader + "1,BDHD,未知,.rmvb,1.2MB,H,bdhd://1|H|未知.rmvb,,\r\n"},
      // A field that holds the separator, a quote or a line break is quoted;
      // a byte that starts no GBK character becomes U+FFFD.
      {"awkward cells, tsv",
       {awkward},
       TableFormat::kTsv,
       kTsvHeader + "2\tQVOD\t\"a,b\t\"\"c\"\"\"\t\t\t\xEF\xBF\xBD\t\"x\r\ny\"\t\t\n"},
      {"awkward cells, csv",
       {awkward},
       TableFormat::kCsv,
       kCsvHeader + "2,QVOD,\"a,b\t\"\"c\"\"\",,,\xEF\xBF\xBD,\"x\r\ny\",,\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TableOf(c.rows, c.format), c.want) << c.name;
}

// A cell that a spreadsheet would read as a formula gets a "'" in front, in
// either format and in any column; the "'" goes inside the quotes of a
// quoted field.
TEST(ListAsTableTest, NeutralisesFormulaCells) {
  const struct {
    const char* name;
    std::string cell;
    std::string tsv;  // the cell as written in each format
    std::string csv;
  } cases[] = {
      {"equals", "=HYPERLINK(\"http://x\";\"y\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"",
       "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
      {"plus", "+1+1", "'+1+1", "'+1+1"},
      {"minus", "-1+1", "'-1+1", "'-1+1"},
      {"at", "@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
      {"tab", "\t=1", "\"'\t=1\"", "'\t=1"},
      {"carriage return", "\r=1", "\"'\r=1\"", "\"'\r=1\""},
      {"plain", "a=1+2", "a=1+2", "a=1+2"},
      {"empty", "", "", ""},
      {"trigger not first", " =1", " =1", " =1"},
  };
  for (const auto& c : cases) {
    for (int column = 0; column < kColumnCount; ++column) {
      LinkRow row;
      row[column] = c.cell;
      const auto line = [&](const std::string& cell, const char* separator) {
        std::string out;
        for (int i = 0; i < kColumnCount; ++i) {
          if (i > 0) out += separator;
          if (i == column) out += cell;
        }
        // The two failure columns, empty for a row that did not fail.
        return out + separator + separator;
      };
      EXPECT_EQ(TableOf({row}, TableFormat::kTsv), kTsvHeader + line(c.tsv, "\t") + "\n")
          << c.name << ", column " << column;
      EXPECT_EQ(TableOf({row}, TableFormat::kCsv), kCsvHeader + line(c.csv, ",") + "\r\n")
          << c.name << ", column " << column;
    }
  }
}

// A failed row's link is empty, but the table still carries the link it had
// and why it failed, each in a column of its own and written like any cell.
TEST(ListAsTableTest, FailedRowsCarryTheirLinkAndReason) {
  const std::vector<LinkRow> rows = {
      {"1", "ED2K", "a", "", "", "H", "ed2k://|file|a|1|H|/"},
      {"2", "ED2K", "b", "", "", "H2", ""},
  };
  const auto failure_of = [](std::size_t row) {
    // 无法连接 127.0.0.1:1, in GBK
    return row == 1 ? FailedRow{"bdhd://1|H2|b", "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3 127.0.0.1:1"}
                    : FailedRow();
  };
  EXPECT_EQ(TableOf(rows, TableFormat::kTsv, failure_of),
            kTsvHeader + "1\tED2K\ta\t\t\tH\ted2k://|file|a|1|H|/\t\t\n" +
                "2\tED2K\tb\t\t\tH2\t\tbdhd://1|H2|b\t无法连接 127.0.0.1:1\n");
  EXPECT_EQ(TableOf(rows, TableFormat::kCsv, failure_of),
            kCsvHeader + "1,ED2K,a,,,H,ed2k://|file|a|1|H|/,,\r\n" +
                "2,ED2K,b,,,H2,,bdhd://1|H2|b,无法连接 127.0.0.1:1\r\n");
}

// A store's table is read a piece of rows at a time; it reads as the head
// and the rows written whole, the failures in their rows across the pieces'
// edges.
TEST(ListAsTableTest, AStoreReadsAsItsRowsWhole) {
  std::vector<LinkRow> rows;
  for (int i = 0; i < 2500; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({n, "ED2K", "f" + n, ".rmvb", n + "KB", "H" + n,
                    i % 7 == 0 ? "" : "ed2k://|file|f" + n + "|1|H|/"});
  }
  const auto failure_of = [](std::size_t row) {
    for (std::size_t failed : {0, 1023, 1024, 2047, 2048, 2499}) {
      if (row == failed) return FailedRow{"bdhd://" + std::to_string(row), "why"};
    }
    return FailedRow();
  };
  const RowStore store = StoreOf(rows, failure_of);
  for (TableFormat format : {TableFormat::kTsv, TableFormat::kCsv}) {
    std::string whole = TableHead(format);
    AppendTableRows(rows, format, whole, failure_of);
    EXPECT_EQ(ListAsTable(store, format), whole);
  }
  EXPECT_EQ(ListAsTable(RowStore(), TableFormat::kTsv), kTsvHeader);
}

TEST(ListAsTableTest, CsvOnlyForTheCsvSuffix) {
  const struct {
    const char* path;
    TableFormat want;
  } cases[] = {
      {"/tmp/links.csv", TableFormat::kCsv}, {"links.CSV", TableFormat::kCsv},
      {".csv", TableFormat::kCsv},           {"/tmp/links.tsv", TableFormat::kTsv},
      {"links", TableFormat::kTsv},          {"csv", TableFormat::kTsv},
      {"links.csv.txt", TableFormat::kTsv},  {"", TableFormat::kTsv},
  };
  for (const auto& c : cases) EXPECT_EQ(TableFormatOfPath(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace linkmill
