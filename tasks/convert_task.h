// SPDX-License-Identifier: GPL-3.0-or-later
// The convert task behind "转换": every BDHD and QVOD row becomes an ED2K row.
#pragma once

#include <optional>

#include "convert/converters.h"
#include "tasks/controls.h"
#include "tasks/service_start.h"
#include "tasks/turns.h"

namespace linkmill {

struct ConvertReport {
  // Rows this task converted that ended with an empty link.
  int failed = 0;
  // Why the first of them failed.
  std::optional<ConvertFailure> first_failure;
};

// Walks the rows present when it starts, converts each in place, and logs the
// end line, then one line on the failed rows when there were any. With a list
// turn, the walk stops once that turn is over (a filter has begun refilling
// the list), so that no result lands in a row that now holds another link.
// Before its first request, start_services (when given) is called for the
// user's own socket and each loopback service host, so that services on
// this machine can be started; a host it says not to ask is not asked, and
// its rows fail as where nothing listens.
ConvertReport RunConvert(Controls& controls, const ServiceHosts& hosts,
                         const HttpLimits& limits = {},
                         std::optional<LatestOnly::Turn> list = std::nullopt,
                         const StartServices& start_services = {});

}  // namespace linkmill
