// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/metrics.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <vector>

#include "services/store/store.h"

namespace linkmill::services {
namespace {

// A lookup takes well under a millisecond from a warm store, and up to the
// store's time-out (seconds) for each database that does not answer.
const prometheus::Histogram::BucketBoundaries kLookupBuckets = {
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

std::string_view KnownPath(std::string_view path) {
  // Returning the matched literal rather than path gives a view that outlives the caller's text;
  // any other path, "/f2e/" or "/F2E" included, becomes "other", so the label takes at most five
  // values.
  for (const std::string_view known : {"/f2e", "/queryfid", "/health", "/metrics"}) {
    if (path == known) return known;
  }
  return "other";
}

// Store figures are built as plain families on each Text call instead of as registered metrics, so
// they show the store's current counts without being kept in the registry.
prometheus::MetricFamily StoreFamily(const char* name, const char* help,
                                     prometheus::MetricType type) {
  prometheus::MetricFamily family;
  family.name = name;
  family.help = help;
  family.type = type;
  return family;
}

prometheus::ClientMetric OfDatabase(const std::string& database, double value, bool counter) {
  prometheus::ClientMetric metric;
  metric.label.push_back({"database", database});
  // The flag picks the counter or the gauge value to match the family's type; the other field
  // stays at its default.
  if (counter) {
    metric.counter.value = value;
  } else {
    metric.gauge.value = value;
  }
  return metric;
}

}  // namespace

Metrics::Metrics() : registry_(std::make_shared<prometheus::Registry>()) {
  // requests_ points into the registry, which owns the family and lives as long as this object.
  requests_ = &prometheus::BuildCounter()
                   .Name("linkmill_http_requests_total")
                   .Help("Requests answered, by path and status.")
                   .Register(*registry_);
  auto& lookups = prometheus::BuildHistogram()
                      .Name("linkmill_lookup_duration_seconds")
                      .Help("Time from a lookup's request to its answer, by path.")
                      .Register(*registry_);
  // Both latency series are made up front; index 0 is /f2e and 1 is /queryfid, the order
  // CountRequest relies on.
  lookup_seconds_[0] = &lookups.Add({{"path", "/f2e"}}, kLookupBuckets);
  lookup_seconds_[1] = &lookups.Add({{"path", "/queryfid"}}, kLookupBuckets);
}

Metrics::~Metrics() = default;

void Metrics::CountRequest(std::string_view path, int status, double seconds) {
  const std::string_view known = KnownPath(path);
  // Add with labels already present returns the existing counter, so each pair of path and status
  // is one series, e.g. /f2e with 200 and /f2e with 404 are two.
  requests_->Add({{"path", std::string(known)}, {"status", std::to_string(status)}}).Increment();
  // /health, /metrics and "other" are counted but not timed.
  if (known == "/f2e") lookup_seconds_[0]->Observe(seconds);
  if (known == "/queryfid") lookup_seconds_[1]->Observe(seconds);
}

void Metrics::CountBulkRequest(std::string_view path, int status) {
  // Same counter family and labels as CountRequest, but no latency observation.
  requests_->Add({{"path", std::string(KnownPath(path))}, {"status", std::to_string(status)}})
      .Increment();
}

std::string Metrics::Text(const Store& store) const {
  // The registry's metrics are taken first, then four store families are appended from
  // store.Stats() as of this call.
  std::vector<prometheus::MetricFamily> families = registry_->Collect();
  using prometheus::MetricType;
  prometheus::MetricFamily answered = StoreFamily(
      "linkmill_store_lookups_total",
      "Lookups and health checks a database answered, found or not.", MetricType::Counter);
  prometheus::MetricFamily failed = StoreFamily(
      "linkmill_store_errors_total",
      "Lookups and health checks a database could not answer: not reached, no answer in time, "
      "or an error.",
      MetricType::Counter);
  prometheus::MetricFamily in_use = StoreFamily(
      "linkmill_store_connections_in_use",
      "Connections to a database lent out to a lookup, an import or an export.", MetricType::Gauge);
  prometheus::MetricFamily up =
      StoreFamily("linkmill_store_up",
                  "1 while a database answers; 0 after it failed to, until it answers again.",
                  MetricType::Gauge);
  for (const DatabaseStats& database : store.Stats()) {
    answered.metric.push_back(
        OfDatabase(database.name, static_cast<double>(database.answered), true));
    failed.metric.push_back(OfDatabase(database.name, static_cast<double>(database.failed), true));
    in_use.metric.push_back(OfDatabase(database.name, database.in_use, false));
    // A database marked down reads 0 and any other reads 1; with two databases, each of the four
    // families gets two labelled values.
    up.metric.push_back(OfDatabase(database.name, database.down ? 0 : 1, false));
  }
  for (auto* family : {&answered, &failed, &in_use, &up}) families.push_back(std::move(*family));
  return prometheus::TextSerializer().Serialize(families);
}

}  // namespace linkmill::services
