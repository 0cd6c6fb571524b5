// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/convert_task.h"

#include <unordered_map>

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

// The stages a failed row's kept link asks for, when it is tried again.
int StagesOfLink(const Text& link) {
  if (CompareText(TextLeft(link, static_cast<int>(kBdhd.prefix.size())), kBdhd.prefix) == 0) return 1;
  if (CompareText(TextLeft(link, static_cast<int>(kQvod.prefix.size())), kQvod.prefix) == 0) return 2;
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

// What a row keeps once its conversion is over: when it failed, why, and the
// link it started from; nothing when it converted.
FailedRow FailureOf(const StageWrite& last, Text original_link) {
  if (!last.link.empty()) return {};
  Text reason = last.failure ? ConvertFailureText(*last.failure) : Text();
  if (reason.empty()) reason = Text(kReasonUnknown);
  return {std::move(original_link), std::move(reason)};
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
    if (report_.stopped) {
      // A stopped run has not gone through all rows: it says how far it got
      // instead of that it is finished. Done are the rows it converted or
      // that failed, not those it passed over; remaining, the rows it asked
      // for and had no answer yet, and those below that still want one.
      const int finished = report_.converted + report_.failed;
      const int remaining = report_.asked - finished + UnconvertedBelow(writes_.added());
      controls_.AppendLog(Text(kConvertStopped));
      controls_.AppendLog(ConcatText({kStoppedDonePrefix, IntToText(finished), kStoppedRemaining,
                                      IntToText(remaining), kStoppedEnd}));
    } else {
      controls_.AppendLog(Text(kConverted));
    }
    if (report_.failed > 0) {
      controls_.AppendLog(
          ConcatText({kConvertFailedPrefix, IntToText(report_.failed), kConvertFailedCount,
                      ConvertFailureText(*report_.first_failure), kLineEnd}));
    }
    if (report_.asked == 0 && !report_.stopped && !superseded_) {
      controls_.AppendLog(Text(count_ == 0 ? kNothingToConvertEmpty : kNothingToConvert));
    } else if (!report_.stopped && !superseded_) {
      controls_.AppendLog(ConcatText({kConvertCountPrefix, IntToText(report_.converted),
                                      kConvertCountFailed, IntToText(report_.failed), kRowsEnd}));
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
      Text link;
      const int stages = StagesOfRow(row, &link);
      writes_.Add(stages);
      if (stages == 0) continue;
      ++report_.asked;
      if (!services_checked_) {
        for (const Text& host : StartLocalServices(hosts_, options_.start_services)) {
          converter_.Avoid(host);
        }
        services_checked_ = true;
      }
      converter_.Start(static_cast<std::uint64_t>(row),
                       stages == 1 ? Conversion::kBdhdToEd2k : Conversion::kQvodToBdhd, link);
      originals_.emplace(row, std::move(link));
    }
  }

  // The stages row asks for, and the link to start them from. A row that
  // failed before is tried again from the link it kept; a converted row is
  // not asked again.
  int StagesOfRow(int row, Text* link) {
    const Text type = controls_.GetCell(row, kTypeColumn);
    int stages = StagesOf(type);
    *link = controls_.GetCell(row, kLinkColumn);
    if (stages == 0 && link->empty() && CompareText(type, kEd2kType) == 0) {
      *link = controls_.GetRowFailure(row).original_link;
      stages = StagesOfLink(*link);
    }
    return stages;
  }

  // How many rows from first down the run would still have asked for.
  int UnconvertedBelow(int first) {
    int count = 0;
    Text link;
    for (int row = first; row < count_; ++row) count += StagesOfRow(row, &link) > 0;
    return count;
  }

  // Makes the writes that are due, top to bottom; false once the list is no
  // longer the one the task walks.
  bool WriteReady() {
    for (const StageWrite& write : writes_.Take()) {
      // A row's last stage also gives its outcome, so that the list shows
      // which rows failed and why.
      const bool last = write.type == kEd2kType;
      FailedRow failure;
      if (last) {
        const auto original = originals_.find(write.row);
        if (original != originals_.end()) {
          failure = FailureOf(write, std::move(original->second));
          originals_.erase(original);
        }
      }
      const auto set = [&] {
        controls_.SetCell(write.row, kTypeColumn, Text(write.type));
        controls_.SetCell(write.row, kLinkColumn, write.link);
        if (last) controls_.SetRowFailure(write.row, failure);
      };
      if (options_.list && !options_.list->Act(set)) {
        superseded_ = true;
        return false;
      }
      if (!options_.list) set();
      if (last && write.link.empty()) {
        ++report_.failed;
        if (!report_.first_failure) report_.first_failure = write.failure;
      } else if (last) {
        ++report_.converted;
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
  // The links of the rows asked for and not yet written whole, kept for
  // those that fail.
  std::unordered_map<int, Text> originals_;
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
