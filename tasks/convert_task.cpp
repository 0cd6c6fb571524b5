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

}  // namespace

ConvertReport RunConvert(Controls& controls, const ServiceHosts& hosts, const HttpLimits& limits) {
  LinkConverter converter(hosts, limits);
  ConvertReport report;
  // Rows added after this point (by a filter task started meanwhile) are not visited.
  const int count = controls.RowCount();
  for (int row = 0; row < count; ++row) {
    if (IsType(controls, row, kBdhd.type)) {
      const Converted ed2k = converter.BdhdToEd2k(controls.GetCell(row, kLinkColumn));
      controls.SetCell(row, kTypeColumn, Text(kEd2kType));
      controls.SetCell(row, kLinkColumn, ed2k.link);
      Note(report, ed2k);
    }
    // Read again: a row just converted above is "ED2K" now and is passed over.
    if (IsType(controls, row, kQvod.type)) {
      const Converted bdhd = converter.QvodToBdhd(controls.GetCell(row, kLinkColumn));
      controls.SetCell(row, kTypeColumn, Text(kBdhd.type));
      controls.SetCell(row, kLinkColumn, bdhd.link);
      // After a failed query the empty link has no hash, so nothing is asked.
      const Converted ed2k = converter.BdhdToEd2k(bdhd.link);
      controls.SetCell(row, kTypeColumn, Text(kEd2kType));
      controls.SetCell(row, kLinkColumn, ed2k.link);
      Note(report, bdhd.failure ? bdhd : ed2k);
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
