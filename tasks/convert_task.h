// SPDX-License-Identifier: GPL-3.0-or-later
// The convert task behind "转换": every BDHD and QVOD row becomes an ED2K row.
#pragma once

#include <optional>

#include "convert/converters.h"
#include "local/service_start.h"
#include "net/stop_signal.h"
#include "tasks/controls.h"
#include "tasks/turns.h"

namespace linkmill {

struct ConvertOptions {
  HttpLimits limits;
  // Requests in flight to each service host at most; 1 asks one request at a
  // time, in the order of the rows.
  int parallel = kDefaultParallel;
  // With a list turn, the walk stops once that turn is over (a filter has
  // begun refilling the list), so that no result lands in a row that now
  // holds another link.
  std::optional<LatestOnly::Turn> list;
  // Called before the first request for each loopback service host, so that
  // services on this machine can be started.
  StartServices start_services;
  // Once raised, the requests in flight are dropped and the rows not yet
  // written keep their type and link.
  const StopSignal* stop = nullptr;
};

struct ConvertReport {
  // Rows this task converted that ended with an empty link.
  int failed = 0;
  // Why the first of them failed.
  std::optional<ConvertFailure> first_failure;
  // Rows from the top the task finished with: all of them unless it stopped.
  int done = 0;
  bool stopped = false;
};

// Walks the rows present when it starts and converts each in place. Requests
// run ahead of the list, but every row is written only after all rows above
// it, each of its stages (type, then link) in turn, as if the rows were
// converted one by one. Ends with the end line, after the stop line when it
// was stopped, then one line on the failed rows when there were any; shows
// its progress as it goes.
// Before its first request, the options' start_services (when given) is called
// for the user's own socket and each loopback service host, so that services
// on this machine can be started; a host it says not to ask is not asked, and
// its rows fail as where nothing listens.
ConvertReport RunConvert(Controls& controls, const ServiceHosts& hosts,
                         const ConvertOptions& options = {});

}  // namespace linkmill
