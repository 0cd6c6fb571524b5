// SPDX-License-Identifier: GPL-3.0-or-later
// The convert task behind "转换": every BDHD and QVOD row becomes an ED2K row.
#pragma once

#include <functional>
#include <optional>

#include "convert/converters.h"
#include "local/service_start.h"
#include "net/stop_signal.h"
#include "tasks/controls.h"
#include "tasks/turns.h"

namespace linkmill {

struct ConvertOptions {
  // Its total time-out is each lookup's deadline, after which the row fails
  // with a reason that says it timed out and names the host.
  HttpLimits limits = LookupLimits();
  // When a lost connection is tried again and a host given up.
  FailurePolicy policy;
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
  // Told each line the task logs on a host that keeps it waiting, as it
  // logs it (the CLI writes them to standard error).
  std::function<void(const Text& line)> notice;
};

struct ConvertReport {
  // Rows this task asked a service for (failed rows tried again included).
  int asked = 0;
  // Rows this task converted that ended with an ed2k link.
  int converted = 0;
  // Rows this task converted that ended with an empty link.
  int failed = 0;
  // Why the first of them failed.
  std::optional<ConvertFailure> first_failure;
  // Rows from the top the task finished with: all of them unless it stopped.
  int done = 0;
  bool stopped = false;
};

// Walks the rows present when it starts and converts each in place: BDHD and
// QVOD rows, and ED2K rows that failed before, from the link they kept. Requests
// run ahead of the list, but every row is written only after all rows above
// it, each of its stages (type, then link) in turn, as if the rows were
// converted one by one. Ends with the end line (or, when it was stopped, the
// stop line and how many rows it converted or failed and how many still want
// a link), then one line on the failed rows when there were any, then a count
// of converted and failed rows, or that there was nothing to convert; shows
// its progress as it goes.
// Before its first request, the options' start_services (when given) is called
// for the user's own socket and each loopback service host, so that services
// on this machine can be started; a host it says not to ask is not asked, and
// its rows fail as where nothing listens.
ConvertReport RunConvert(Controls& controls, const ServiceHosts& hosts,
                         const ConvertOptions& options = {});

}  // namespace linkmill
