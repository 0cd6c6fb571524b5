// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's failure policy for one service host: when a failed request
// is asked again, and when the host is given up for the rest of the run.
//
// One failed connection says little about a host that serves many: a connect
// that failed, a connection reset or closed before any answer, is asked again
// on a new connection after a short backoff, a few times, within the
// lookup's deadline. The host is given up (its breaker opens, and every later
// request to it fails at once with the same reason) only when a lookup has
// failed for a reason of the host's (no address, no connection, no answer in
// time) and the host has answered nothing since that lookup began: a host that
// refuses every new connection, or one that keeps connections and never
// answers. A host that answers other requests meanwhile is alive; the one
// lookup fails with its own reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "net/http_get.h"

namespace linkmill {

struct FailurePolicy {
  // Tries of one lookup at most, the first included.
  int tries = 4;
  // The wait before the second try; each later wait is twice the one before.
  std::chrono::milliseconds backoff{50};
  // How long a host may keep a request waiting, having answered nothing
  // since it went out, before the converter says it waits for it.
  std::chrono::milliseconds slow_notice{3000};
};

// Whether a request ended for a reason a new connection may mend: refused,
// reset or closed before any answer, or no connection in time.
bool ConnectionLost(FetchError error);
// Whether a request ended for a reason of the host's, one that counts toward
// giving it up: a lost connection, no address, or no answer in time.
bool HostFault(FetchError error);

class HostHealth {
 public:
  using Clock = std::chrono::steady_clock;

  // One lookup's tries against this host.
  struct Lookup {
    int tries = 0;
    // The host's answers when the lookup began.
    std::uint64_t answers_before = 0;
    // After this the lookup is not tried again.
    Clock::time_point deadline;
  };
  enum class Next { kDone, kRetry };

  explicit HostHealth(FailurePolicy policy = {}) : policy_(policy) {}

  // A lookup whose first try goes out at now, with budget for all its tries.
  Lookup Begin(Clock::time_point now, std::chrono::milliseconds budget) const;
  // What follows a try of lookup that ended with error at now: another try at
  // *retry_at, or the end of the lookup with this error (which may give the
  // host up).
  Next Ended(Lookup& lookup, FetchError error, Clock::time_point now, Clock::time_point* retry_at);

  // Why the host was given up; empty while it is not.
  std::optional<FetchError> GivenUp() const { return given_up_; }
  // Gives the host up from outside (nothing is to be asked there).
  void GiveUp(FetchError error) {
    if (!given_up_) given_up_ = error;
  }
  // The host answered a request, whatever it said: it is alive. A bulk
  // request's answer is one answer, however many lookups it ends.
  void Answered() { ++answers_; }
  // The host has answered a request in this run.
  bool Reached() const { return answers_ > 0; }
  std::uint64_t answers() const { return answers_; }

 private:
  FailurePolicy policy_;
  std::uint64_t answers_ = 0;
  std::optional<FetchError> given_up_;
};

}  // namespace linkmill
