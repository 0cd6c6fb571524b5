// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/convert_task.h"

#include "tasks/failure_text.h"
#include "tasks/messages.h"
#include "text/text.h"

namespace linkmill {

namespace {

bool IsType(Controls& controls, int row, std::string_view type) {
  return CompareText(controls.GetCell(row, kTypeColumn), type) == 0;
}

void Note(ConvertReport& report, const Converted& result) {
  if (!result.link.empty()) return;
  ++report.failed;
  if (!report.first_failure) report.first_failure = result.failure;
}

// Why a row's conversion failed; empty when it converted.
Text FailureOf(const Converted& outcome) {
  return outcome.link.empty() ? ConvertFailureText(*outcome.failure) : Text();
}

// Writes one stage's result into a row: its type, then its link. The last
// stage also gives the row's outcome, so that the list shows which rows
// failed and why. False when the list is no longer the one the task walks.
bool Write(Controls& controls, const std::optional<LatestOnly::Turn>& list, int row,
           std::string_view type, const Text& link, const Converted* outcome = nullptr) {
  const auto write = [&] {
    controls.SetCell(row, kTypeColumn, Text(type));
    controls.SetCell(row, kLinkColumn, link);
    if (outcome != nullptr) controls.SetRowFailure(row, FailureOf(*outcome));
  };
  if (!list) {
    write();
    return true;
  }
  return list->Act(write);
}

}  // namespace

ConvertReport RunConvert(Controls& controls, const ServiceHosts& hosts, const HttpLimits& limits,
                         std::optional<LatestOnly::Turn> list,
                         const StartServices& start_services) {
  LinkConverter converter(hosts, limits);
  ConvertReport report;
  bool services_checked = false;
  // Rows added after this point (by a filter task started meanwhile) are not visited.
  const int count = controls.RowCount();
  for (int row = 0; row < count; ++row) {
    if (!services_checked &&
        (IsType(controls, row, kBdhd.type) || IsType(controls, row, kQvod.type))) {
      for (const Text& host : StartLocalServices(hosts, start_services)) converter.Avoid(host);
      services_checked = true;
    }
    if (IsType(controls, row, kBdhd.type)) {
      const Converted ed2k = converter.BdhdToEd2k(controls.GetCell(row, kLinkColumn));
      if (!Write(controls, list, row, kEd2kType, ed2k.link, &ed2k)) break;
      Note(report, ed2k);
    }
    // Read again: a row just converted above is "ED2K" now and is passed over.
    if (IsType(controls, row, kQvod.type)) {
      const Converted bdhd = converter.QvodToBdhd(controls.GetCell(row, kLinkColumn));
      if (!Write(controls, list, row, kBdhd.type, bdhd.link)) break;
      // After a failed query the empty link has no hash, so nothing is asked.
      const Converted ed2k = converter.BdhdToEd2k(bdhd.link);
      const Converted& outcome = bdhd.failure ? bdhd : ed2k;
      if (!Write(controls, list, row, kEd2kType, ed2k.link, &outcome)) break;
      Note(report, outcome);
    }
  }
  controls.AppendLog(Text(kConverted));
  if (report.failed > 0) {
    controls.AppendLog(
        ConcatText({kConvertFailedPrefix, IntToText(report.failed), kConvertFailedCount,
                    ConvertFailureText(*report.first_failure), kLineEnd}));
  }
  return report;
}

}  // namespace linkmill
