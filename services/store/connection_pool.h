// SPDX-License-Identifier: GPL-3.0-or-later
// The idle connections of one database. A connection goes to one thread at a
// time and comes back for the next; there are never more than threads asked
// at once, so the pool stays as small as the server's worker threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/store/store_driver.h"

namespace linkmill::services {

// Where a store tells what happens to its databases: one line, without an end.
using StoreNotes = std::function<void(const std::string& line)>;

class ConnectionPool {
 public:
  // How long after a failure (a connect that failed, a lookup that got no
  // answer in time) the pool answers at once with its reason instead of trying
  // again: a database that is gone or hung is not asked on every request, and
  // one that is back is used within this time. Only one thread at a time asks
  // it again.
  static constexpr std::chrono::milliseconds kRetryPause{500};

  // first, when given, is the pool's first idle connection. name is the
  // database as notes show it ("the replica host=..."); notes, when set, hears
  // once when the database stops answering and once when it answers again.
  explicit ConnectionPool(std::unique_ptr<StoreDriver> driver,
                          std::unique_ptr<StoreConnection> first = nullptr, std::string name = {},
                          StoreNotes notes = {});

  // An idle connection, or a new one; null, with the reason in *error, when
  // the database cannot be reached or is left alone after a failure.
  std::unique_ptr<StoreConnection> Acquire(std::string* error);
  // Takes a connection back. A lost one is dropped, and with it every idle
  // one: they went to the same server, which most likely restarted.
  void Release(std::unique_ptr<StoreConnection> connection);
  // Drops the idle connections and leaves the database alone for the retry
  // pause: it did not answer in time, for the reason given.
  void MarkDown(const std::string& reason);

  // What /metrics shows of the database: its connections given out and not
  // yet back, whether its last connect or lookup failed, and the lookups it
  // answered and failed.
  int InUse() const { return in_use_.load(); }
  bool Down() const { return down_flag_.load(); }
  std::atomic<std::uint64_t> answered{0};
  std::atomic<std::uint64_t> failed{0};

 private:
  // Under mutex_: notes the database going down or coming back, once each.
  void NoteDown(const std::string& reason);
  void NoteBack();

  std::unique_ptr<StoreDriver> driver_;
  std::string name_;
  StoreNotes notes_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<StoreConnection>> idle_;
  std::chrono::steady_clock::time_point retry_at_{};
  std::string failure_;   // why the last connect failed
  bool down_ = false;     // the last connect or lookup failed
  bool probing_ = false;  // a thread is connecting while down_
  std::atomic<int> in_use_{0};
  std::atomic<bool> down_flag_{false};  // down_, read without the lock
};

}  // namespace linkmill::services
