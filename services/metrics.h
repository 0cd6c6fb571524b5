// SPDX-License-Identifier: GPL-3.0-or-later
// What /metrics shows, in Prometheus' text format: the requests answered by
// path and status, how long lookups took, and the store's databases (which
// answered, which failed, their connections in use). Built on prometheus-cpp's
// core library; served by the services' own HTTP layer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace prometheus {
class Registry;
class Counter;
class Histogram;
template <typename T>
class Family;
}  // namespace prometheus

namespace linkmill::services {

class Store;

class Metrics {
 public:
  Metrics();
  ~Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // One request answered: its path (anything but the server's own paths is
  // counted as "other", so that clients cannot make up new series), its
  // status, and the seconds from its target to its answer.
  void CountRequest(std::string_view path, int status, double seconds);
  // One bulk request answered: counted with the requests of its path, but
  // kept out of the lookup latency, which is one key's.
  void CountBulkRequest(std::string_view path, int status);

  // Every metric as of now, the store's included.
  std::string Text(const Store& store) const;

 private:
  std::shared_ptr<prometheus::Registry> registry_;
  prometheus::Family<prometheus::Counter>* requests_;
  prometheus::Histogram* lookup_seconds_[2];  // /f2e, /queryfid
};

}  // namespace linkmill::services
