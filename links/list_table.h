// SPDX-License-Identifier: GPL-3.0-or-later
// The link list as a table file for spreadsheets and scripts: what the
// window's "save list" and linkmill-cli's --tsv and --csv write.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "links/link.h"
#include "links/row_store.h"

namespace linkmill {

enum class TableFormat {
  kTsv,  // fields separated by TAB, lines ended by LF
  kCsv,  // fields separated by ",", lines ended by CR LF (RFC 4180)
};

// The titles of the list's columns, in UTF-8: the window's header and the
// table's first row.
inline constexpr std::array<std::string_view, kColumnCount> kColumnTitles = {
    "序", "类型", "文件名", "后缀", "大小", "哈希值", "地址",
};

// The titles of the two columns a table adds after the list's: the link a
// failed row had before it was converted, and why it failed. Both are empty
// for a row that did not fail.
inline constexpr std::array<std::string_view, 2> kFailureTitles = {"原地址", "失败原因"};

// kCsv for a path ending in ".csv" (any case), else kTsv.
TableFormat TableFormatOfPath(const std::string& path);

// A row's failure, by its 0-based index.
using FailureOfRow = std::function<FailedRow(std::size_t row)>;

// UTF-8: a header row of the titles, then every row's seven cells and the
// failure the store keeps for it; CSV opens with a byte order mark, so
// that spreadsheets read it as UTF-8. A cell that begins with "=", "+",
// "-", "@", TAB or CR gets a "'" in front, so that no spreadsheet runs it
// as a formula (a file name can be "=HYPERLINK(...)").
// A field that holds the separator, a double quote, CR or LF is put in
// double quotes, its quotes doubled, so that no cell spills into the next.
// The rows are read from the store a piece at a time.
std::string ListAsTable(const RowStore& rows, TableFormat format);
// The same handed to write a few lines at a time, so that a long list is
// never held whole as a table.
void WriteListAsTable(const RowStore& rows, TableFormat format,
                      const std::function<void(std::string_view lines)>& write);

// ListAsTable in two parts, its head (the byte order mark of CSV and the
// header row) and the lines of rows after it, so that a long list can be
// written a few rows at a time; failure_of, when given (no row failed
// without it), counts from the first of rows.
std::string TableHead(TableFormat format);
void AppendTableRows(const std::vector<LinkRow>& rows, TableFormat format, std::string& out,
                     const FailureOfRow& failure_of = {});

}  // namespace linkmill
