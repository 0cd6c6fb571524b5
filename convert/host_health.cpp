// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/host_health.h"

namespace linkmill {

// Sorts fetch errors into lost connections and host faults, and decides after each try whether a
// lookup is tried again or ends. Only lost connections are retried, while tries remain, the host
// is not given up and the wait ends before the deadline; a lookup ending in a host fault gives the
// host up only if answers_ is unchanged since Begin.
bool ConnectionLost(FetchError error) {
  return error == FetchError::kRefused || error == FetchError::kReset ||
         error == FetchError::kConnectTimeout;
}

bool HostFault(FetchError error) {
  return ConnectionLost(error) || error == FetchError::kNoAddress ||
         error == FetchError::kTimedOut || error == FetchError::kStalled;
}

HostHealth::Lookup HostHealth::Begin(Clock::time_point now,
                                     std::chrono::milliseconds budget) const {
  return {0, answers_, now + budget};
}

HostHealth::Next HostHealth::Ended(Lookup& lookup, FetchError error, Clock::time_point now,
                                   Clock::time_point* retry_at) {
  ++lookup.tries;
  if (!HostFault(error)) {
    ++answers_;
    return Next::kDone;
  }
  if (!given_up_ && ConnectionLost(error) && lookup.tries < policy_.tries) {
    // With the default 50 ms backoff, the waits after tries 1, 2 and 3 are 50, 100 and 200 ms;
    // once tries reaches 4, the lookup ends.
    const auto wait = policy_.backoff * (1 << (lookup.tries - 1));
    // A try that could not end before the deadline is not begun.
    if (now + wait < lookup.deadline) {
      *retry_at = now + wait;
      return Next::kRetry;
    }
  }
  if (answers_ == lookup.answers_before) GiveUp(error);
  return Next::kDone;
}

}  // namespace linkmill
