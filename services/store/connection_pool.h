// SPDX-License-Identifier: GPL-3.0-or-later
// The idle connections of one database. A connection goes to one thread at a
// time and comes back for the next; there are never more than threads asked
// at once, so the pool stays as small as the server's worker threads.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/store/store_driver.h"

namespace linkmill::services {

class ConnectionPool {
 public:
  // How long after a failed connect the pool answers at once with its reason
  // instead of trying again: a database that is gone is not asked on every
  // request, and one that is back is used within this time.
  static constexpr std::chrono::milliseconds kRetryPause{500};

  // first, when given, is the pool's first idle connection.
  explicit ConnectionPool(std::unique_ptr<StoreDriver> driver,
                          std::unique_ptr<StoreConnection> first = nullptr);

  // An idle connection, or a new one; null, with the reason in *error, when
  // the database cannot be reached.
  std::unique_ptr<StoreConnection> Acquire(std::string* error);
  // Takes a connection back. A lost one is dropped, and with it every idle
  // one: they went to the same server, which most likely restarted.
  void Release(std::unique_ptr<StoreConnection> connection);

 private:
  std::unique_ptr<StoreDriver> driver_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<StoreConnection>> idle_;
  std::chrono::steady_clock::time_point retry_at_{};
  std::string failure_;  // why the last connect failed
};

}  // namespace linkmill::services
