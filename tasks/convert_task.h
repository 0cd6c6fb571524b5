// The convert task behind "转换": every BDHD and QVOD row becomes an ED2K row.
#pragma once

#include <optional>

#include "convert/converters.h"
#include "tasks/controls.h"

namespace linkmill {

struct ConvertReport {
  // Rows this task converted that ended with an empty link.
  int failed = 0;
  // Why the first of them failed.
  std::optional<ConvertFailure> first_failure;
};

// Walks the rows present when it starts, converts each in place, and logs the
// end line, then one line on the failed rows when there were any.
ConvertReport RunConvert(Controls& controls, const ServiceHosts& hosts,
                         const HttpLimits& limits = {});

}  // namespace linkmill
