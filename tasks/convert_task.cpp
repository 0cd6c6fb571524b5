// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/convert_task.h"

#include "tasks/failure_text.h"
#include "tasks/messages.h"
#include "tasks/row_writes.h"
#include "text/text.h"

namespace linkmill {

namespace {

// The stages a row's type asks for: BDHD one, QVOD two (link query, then hash
// lookup), any other none.
int StagesOf(const Text& type) {
  if (CompareText(type, kBdhd.type) == 0) return 1;
  if (CompareText(type, kQvod.type) == 0) return 2;
  return 0;
}

// Where a finished conversion's result goes, and what follows from it: a
// qvod row whose link query was answered asks the hash lookup next; one whose
// query failed has nothing to look up and ends there.
void Record(LinkConverter& converter, RowWrites& writes, LinkConverter::Finished finished) {
  const int row = static_cast<int>(finished.job);
  Converted& result = finished.result;
  if (finished.conversion == Conversion::kBdhdToEd2k) {
    writes.Put({row, kEd2kType, std::move(result.link), std::move(result.failure)});
    return;
  }
  if (result.link.empty()) {
    writes.Put({row, kBdhd.type, {}, {}});
    writes.Put({row, kEd2kType, {}, std::move(result.failure)});
    return;
  }
  converter.Start(finished.job, Conversion::kBdhdToEd2k, result.link);
  writes.Put({row, kBdhd.type, std::move(result.link), {}});
}

// Why a row's conversion failed; empty when it converted.
Text FailureOf(const StageWrite& last) {
  return last.link.empty() && last.failure ? ConvertFailureText(*last.failure) : Text();
}

class ConvertRun {
 public:
  ConvertRun(Controls& controls, const ServiceHosts& hosts, const ConvertOptions& options)
      : controls_(controls),
        hosts_(hosts),
        options_(options),
        converter_(hosts, options.limits, options.parallel, options.policy),
        count_(controls.RowCount()) {}

  ConvertReport Run() {
    ShowProgress();
    while (!Stopping()) {
      ReadRows();
      if (!WriteReady()) break;
      if (writes_.added() == count_ && !converter_.Busy()) break;
      for (LinkConverter::Finished& finished : converter_.Wait(options_.stop)) {
        Record(converter_, writes_, std::move(finished));
      }
      // Said while it waits, so that a title at 0/N is not all there is to see.
      for (const Text& host : converter_.TakeSlowHosts()) {
        const Text line = ConcatText({kWaitingPrefix, host, kLineEnd});
        controls_.AppendLog(line);
        if (options_.notice) options_.notice(line);
      }
      if (!WriteReady()) break;
    }
    report_.done = writes_.done();
    report_.stopped = Stopping() && !superseded_ && report_.done < count_;
    if (report_.stopped) controls_.AppendLog(Text(kConvertStopped));
    controls_.AppendLog(Text(kConverted));
    if (report_.failed > 0) {
      controls_.AppendLog(
          ConcatText({kConvertFailedPrefix, IntToText(report_.failed), kConvertFailedCount,
                      ConvertFailureText(*report_.first_failure), kLineEnd}));
    }
    controls_.ShowProgress(std::nullopt);
    return report_;
  }

 private:
  bool Stopping() const { return options_.stop != nullptr && options_.stop->Raised(); }

  // Reads rows only as far as their requests can go out at once, so that a
  // row is read as late as it can be: with one request at a time, each row
  // is read after the row above it has been written. Rows added after the
  // count was read (by a filter task started meanwhile) are not visited.
  void ReadRows() {
    while (writes_.added() < count_ && converter_.HasRoom()) {
      const int row = writes_.added();
      const int stages = StagesOf(controls_.GetCell(row, kTypeColumn));
      writes_.Add(stages);
      if (stages == 0) continue;
      if (!services_checked_) {
        for (const Text& host : StartLocalServices(hosts_, options_.start_services)) {
          converter_.Avoid(host);
        }
        services_checked_ = true;
      }
      converter_.Start(static_cast<std::uint64_t>(row),
                       stages == 1 ? Conversion::kBdhdToEd2k : Conversion::kQvodToBdhd,
                       controls_.GetCell(row, kLinkColumn));
    }
  }

  // Makes the writes that are due, top to bottom; false once the list is no
  // longer the one the task walks.
  bool WriteReady() {
    for (const StageWrite& write : writes_.Take()) {
      // A row's last stage also gives its outcome, so that the list shows
      // which rows failed and why.
      const bool last = write.type == kEd2kType;
      const auto set = [&] {
        controls_.SetCell(write.row, kTypeColumn, Text(write.type));
        controls_.SetCell(write.row, kLinkColumn, write.link);
        if (last) controls_.SetRowFailure(write.row, FailureOf(write));
      };
      if (options_.list && !options_.list->Act(set)) {
        superseded_ = true;
        return false;
      }
      if (!options_.list) set();
      if (last && write.link.empty()) {
        ++report_.failed;
        if (!report_.first_failure) report_.first_failure = write.failure;
      }
    }
    ShowProgress();
    return true;
  }

  void ShowProgress() {
    const ConvertProgress progress{writes_.done(), count_, report_.failed};
    if (shown_ && *shown_ == progress) return;
    shown_ = progress;
    controls_.ShowProgress(progress);
  }

  Controls& controls_;
  const ServiceHosts& hosts_;
  const ConvertOptions& options_;
  LinkConverter converter_;
  const int count_;
  RowWrites writes_;
  ConvertReport report_;
  std::optional<ConvertProgress> shown_;
  bool services_checked_ = false;
  bool superseded_ = false;
};

}  // namespace

ConvertReport RunConvert(Controls& controls, const ServiceHosts& hosts,
                         const ConvertOptions& options) {
  return ConvertRun(controls, hosts, options).Run();
}

}  // namespace linkmill
