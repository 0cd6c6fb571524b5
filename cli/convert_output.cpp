// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_output.h"

#include <string>

#include "cli/output.h"

namespace linkmill {

namespace {

// A terminal is redrawn at most this often; the last state is drawn anyway.
constexpr std::chrono::milliseconds kRedraw{100};

}  // namespace

bool OutputStreams(const Options& options) {
  // The list's whole-table forms (--tsv, --csv) and --state are written at the end.
  return options.command == Command::kConvert &&
         (options.output == OutputForm::kControlText || options.output == OutputForm::kRows);
}

ProgressLine::ProgressLine(std::FILE* terminal)
    : terminal_(terminal), start_(std::chrono::steady_clock::now()), shown_(start_) {}

void ProgressLine::Show(const ConvertProgress& progress) {
  const auto now = std::chrono::steady_clock::now();
  if (showing_ && now - shown_ < kRedraw && progress.done < progress.total) return;
  shown_ = now;
  showing_ = true;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? progress.done / seconds : 0;
  // "\r" and erase to the end of the line: the line is redrawn in place.
  std::fprintf(terminal_, "\r\033[K%d/%d rows, %d failed, %.0f rows/s", progress.done,
               progress.total, progress.failed, rate);
  std::fflush(terminal_);
}

void ProgressLine::Erase() {
  if (!showing_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  showing_ = false;
}

ConvertOutput::ConvertOutput(Text input, const Options& options, std::FILE* out,
                             ProgressLine* progress)
    : MemoryControls(std::move(input)), options_(options), out_(out), progress_(progress) {}

void ConvertOutput::ShowProgress(const std::optional<ConvertProgress>& progress) {
  if (!progress) {
    if (progress_ != nullptr) progress_->Erase();
    return;
  }
  if (OutputStreams(options_) && progress->done > written_) {
    const Text rows = RenderRows(Rows(written_, progress->done), options_);
    written_ = progress->done;
    // The progress line is erased first, so that output and line do not mix
    // on a terminal that shows both.
    if (progress_ != nullptr) progress_->Erase();
    ok_ = WriteInEncoding(rows, options_.encoding, out_) && std::fflush(out_) == 0 && ok_;
  }
  if (progress_ != nullptr) progress_->Show(*progress);
}

}  // namespace linkmill
