// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/host_health.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace linkmill {
namespace {

using std::chrono::milliseconds;
using Next = HostHealth::Next;

// One try of the lookup under test ends with error, at ms after it began;
// before it, `others` lookups of other rows were answered by the host.
struct Try {
  // The result this try reports to Ended, as the lookup's fetch ended.
  FetchError error;
  int at_ms;
  // What Ended must answer for this try: kRetry to try the lookup again, kDone to stop.
  Next want;
  // Lookups of other rows that are begun and ended with kNone before this try, so the host counts
  // as one that answers.
  int others = 0;
};

// Each case begins one lookup with a 1000 ms deadline, feeds its tries to Ended in order, then
// checks what GivenUp says of the host.
TEST(HostHealthTest, Tries) {
  struct Case {
    std::string name;
    std::vector<Try> tries;
    // The error GivenUp reports after the last try, or nullopt when the host is not given up.
    std::optional<FetchError> want_given_up;
  };
  const FetchError kNone = FetchError::kNone;
  const FetchError kRefused = FetchError::kRefused;
  const FetchError kReset = FetchError::kReset;
  const std::vector<Case> cases = {
      {"answered at once", {{kNone, 0, Next::kDone}}, std::nullopt},
      {"an error status is an answer", {{FetchError::kHttpStatus, 0, Next::kDone}}, std::nullopt},
      {"one refused connect is tried again", {{kRefused, 0, Next::kRetry}, {kNone, 60, Next::kDone}},
       std::nullopt},
      {"a reset before the answer is tried again",
       {{kReset, 0, Next::kRetry}, {kReset, 60, Next::kRetry}, {kNone, 200, Next::kDone}},
       std::nullopt},
      {"a host that refuses every new connection is given up",
       {{kRefused, 0, Next::kRetry},
        {kRefused, 60, Next::kRetry},
        {kRefused, 200, Next::kRetry},
        {kRefused, 500, Next::kDone}},
       kRefused},
      {"tries that fail while the host answers others lose only this lookup",
       {{kReset, 0, Next::kRetry},
        {kReset, 60, Next::kRetry, 5},
        {kReset, 200, Next::kRetry},
        {kReset, 500, Next::kDone}},
       std::nullopt},
      {"a time-out is not tried again and gives up a host that answered nothing",
       {{FetchError::kTimedOut, 1000, Next::kDone}},
       FetchError::kTimedOut},
      {"a time-out on a host that answers others is this lookup's alone",
       {{FetchError::kTimedOut, 1000, Next::kDone, 1}},
       std::nullopt},
      {"no name: not tried again", {{FetchError::kNoAddress, 0, Next::kDone}},
       FetchError::kNoAddress},
      {"no try is begun that could not end by the deadline",
       {{kRefused, 0, Next::kRetry}, {kRefused, 900, Next::kDone}},
       kRefused},
      {"an answer broken off is an answer", {{FetchError::kCutShort, 0, Next::kDone}},
       std::nullopt},
  };
  // Four tries with a 50 ms backoff: in the refusing-host case the tries at 0, 60 and 200 ms retry
  // and the fourth, at 500 ms, is done.
  const FailurePolicy policy{.tries = 4, .backoff = milliseconds(50)};
  for (const Case& c : cases) {
    // A new HostHealth for each case, so answers counted in one case do not reach the next.
    HostHealth health(policy);
    const auto begin = HostHealth::Clock::now();
    HostHealth::Lookup lookup = health.Begin(begin, milliseconds(1000));
    for (size_t i = 0; i < c.tries.size(); ++i) {
      const Try& t = c.tries[i];
      for (int n = 0; n < t.others; ++n) {
        // Begun at the same instant and ended at once with kNone, so each counts as an answer from
        // the host; its retry time is not checked.
        HostHealth::Lookup other = health.Begin(begin, milliseconds(1000));
        HostHealth::Clock::time_point unused;
        health.Ended(other, FetchError::kNone, begin, &unused);
      }
      // Time is given to Ended as begin plus at_ms; no case waits on the real clock.
      const auto now = begin + milliseconds(t.at_ms);
      HostHealth::Clock::time_point retry_at;
      EXPECT_EQ(health.Ended(lookup, t.error, now, &retry_at), t.want) << c.name << ", try " << i;
      if (t.want == Next::kRetry) {
        // A retry must wait past now yet fall before the deadline, e.g. a retry after the try at
        // 60 ms lies between 60 and 1000 ms.
        EXPECT_GT(retry_at, now) << c.name << ", try " << i << ": a backoff";
        EXPECT_LT(retry_at, lookup.deadline) << c.name << ", try " << i;
      }
    }
    EXPECT_EQ(health.GivenUp(), c.want_given_up) << c.name;
  }
}

}  // namespace
}  // namespace linkmill
