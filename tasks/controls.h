// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between the background tasks and the window: exactly the
// operations a task may use. Each call is atomic; a sequence of calls is not.
#pragma once

#include <optional>
#include <vector>

#include "links/link.h"
#include "text/types.h"

namespace linkmill {

// How far a running convert has got.
struct ConvertProgress {
  int done = 0;    // rows from the top that it has finished with
  int total = 0;   // rows it walks
  int failed = 0;  // rows it converted that ended with an empty link
  bool operator==(const ConvertProgress&) const = default;
};

class Controls {
 public:
  virtual ~Controls() = default;

  // The whole text of the input box, and its replacement (taken whole: a
  // big paste's clean links are not copied on their way into the box).
  virtual Text ReadInput() = 0;
  virtual void WriteInput(Text text) = 0;
  // The same text for a task that writes the box anew once done with it (the
  // filter): the box need not hold a second copy of a big paste meanwhile,
  // and reads what it shows until it is written again.
  virtual Text TakeInput() { return ReadInput(); }
  // Gives TakeInput's text back once the task is done reading it, just
  // before it writes the box: a box nobody has changed since keeps it as what
  // it shows, and need not read its big document again to undo the write.
  virtual void ReturnInput(Text /*taken*/) {}

  // The log box becomes one fresh "初始化完毕......" line.
  virtual void ResetLog() = 0;
  // Appends "\r\n" + stamp + "==>" + message at the very end of the log.
  virtual void AppendLog(const Text& message) = 0;

  // Rows and columns count from 0.
  virtual int RowCount() = 0;
  // Adds an empty row after the last one and returns its index.
  virtual int AppendRow() = 0;
  // Adds rows after the last one in one step, each numbered in its serial
  // cell by its place in the list (SerialText): a big paste costs one call
  // per batch, not one per row.
  virtual void AppendRows(std::vector<LinkRow> rows) = 0;
  // The same for those of rows that the list does not hold yet (NewRows),
  // the test and the append in one step; returns how many it added.
  virtual int AppendNewRows(std::vector<LinkRow> rows) = 0;
  // A row or column that does not exist is left alone.
  virtual void SetCell(int row, int column, const Text& text) = 0;
  // Empty for a row or column that does not exist.
  virtual Text GetCell(int row, int column) = 0;
  virtual void ClearRows() = 0;

  // Shows how far a convert has got while it runs; nothing once it has ended.
  virtual void ShowProgress(const std::optional<ConvertProgress>& progress) = 0;
  // What became of a row's conversion: why it failed, shown with the row,
  // and the link it had; an empty reason when it converted. A row that does
  // not exist is left alone; the failures go with the rows when they are
  // cleared.
  virtual void SetRowFailure(int row, const FailedRow& failure) = 0;
  // A row's failure as set last; empty when it has none.
  virtual FailedRow GetRowFailure(int row) = 0;
};

}  // namespace linkmill
