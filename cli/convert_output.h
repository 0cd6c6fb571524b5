// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-cli convert writes each row's output as soon as that row and every
// row above it are done, so that a pipe sees the results as they come, and
// keeps a progress line on a terminal's standard error.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/options.h"
#include "tasks/memory_controls.h"

namespace linkmill {

// Whether a command's output goes out row by row while it runs (convert's
// links and --rows) rather than whole at its end.
bool OutputStreams(const Options& options);

// One line on a terminal, rewritten in place: rows done of all, failures and
// rows a second; erased when the convert ends.
class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* terminal);
  void Show(const ConvertProgress& progress);
  void Erase();

 private:
  std::FILE* terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_;
  bool showing_ = false;
};

// The controls a convert runs on in linkmill-cli: each progress report writes
// the rows that have become done to out, when the output streams, and
// refreshes the progress line, when there is one.
class ConvertOutput : public MemoryControls {
 public:
  ConvertOutput(Text input, const Options& options, std::FILE* out, ProgressLine* progress);

  void ShowProgress(const std::optional<ConvertProgress>& progress) override;
  // Whether everything written so far went out.
  bool ok() const { return ok_; }

 private:
  const Options& options_;
  std::FILE* out_;
  ProgressLine* progress_;
  int written_ = 0;
  bool ok_ = true;
};

}  // namespace linkmill
