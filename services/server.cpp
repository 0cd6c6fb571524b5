// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/server.h"

#include <chrono>

#include "links/bulk_lines.h"
#include "links/lookup_protocol.h"
#include "services/request.h"

namespace linkmill::services {
namespace {

// How soon a client may ask again when the store could not answer: about the
// time a store's connection pool waits before it tries to connect again.
constexpr int kRetryAfterSeconds = 1;

// The request is well formed HTTP, so the connection stays usable.
HttpAnswer Refuse(std::string_view fault) {
  return {400, "bad request: " + std::string(fault) + "\n"};
}

// The answer to a lookup that did not find its key, or could not look. A
// store that could not look says nothing of the key: the client is asked to
// come back instead of being told that the key is unknown.
HttpAnswer Miss(LookupResult& found, const char* unknown) {
  if (found.status == LookupStatus::kUnknown) return {404, unknown};
  return {503,   "store unavailable\n", "text/plain",
          false, kRetryAfterSeconds,    std::move(found.error)};
}

// The path of a target: what comes before its query.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

Server::Server(Store& store, const HttpLimits& limits)
    : store_(store), http_([this](std::string_view target) { return Answer(target); }, limits) {
  http_.AnswerPostsWith(
      [this](std::string_view target, std::string_view body) {
        HttpAnswer answer = AnswerBulk(target, body);
        metrics_.CountBulkRequest(PathOf(target), answer.status);
        return answer;
      },
      kBulkMaxBytes);
}

HttpAnswer Server::Answer(std::string_view target) {
  const auto start = std::chrono::steady_clock::now();
  const std::string_view path = PathOf(target);
  HttpAnswer answer = Route(path, target);
  metrics_.CountRequest(
      path, answer.status,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return answer;
}

HttpAnswer Server::Route(std::string_view path, std::string_view target) {
  if (path == kHashLookupPath) return AnswerHashLookup(target);
  if (path == kLinkQueryPath) return AnswerLinkQuery(target);
  if (path == "/health") return AnswerHealth();
  if (path == "/metrics") {
    return {200, metrics_.Text(store_), "text/plain; version=0.0.4; charset=utf-8"};
  }
  return {404, "not found\n"};
}

HttpAnswer Server::AnswerHealth() {
  // For a load balancer: whether a lookup would reach a database, asked of
  // the store as a lookup would, and no more.
  LookupResult checked = store_.Check();
  if (checked.status != LookupStatus::kFailed) return {200, "ok\n"};
  return {503,   "store unavailable\n", "text/plain",
          false, kRetryAfterSeconds,    std::move(checked.error)};
}

HttpAnswer Server::AnswerHashLookup(std::string_view target) {
  LookupKey key = ParseHashLookupTarget(target);
  if (!key.fault.empty()) return Refuse(key.fault);
  LookupResult found = store_.FindEd2kHash(key.hash);
  if (found.status != LookupStatus::kFound) return Miss(found, "unknown hash\n");
  // The client takes a body of exactly 32 bytes as the hash: nothing around it.
  return {200, std::move(found.value)};
}

HttpAnswer Server::AnswerLinkQuery(std::string_view target) {
  LookupKey key = ParseLinkQueryTarget(target);
  if (!key.fault.empty()) return Refuse(key.fault);
  LookupResult found = store_.FindBdhdLink(key.hash);
  if (found.status != LookupStatus::kFound) return Miss(found, "unknown link\n");
  return {200, std::move(found.value), "text/plain; charset=GBK"};
}

HttpAnswer Server::AnswerBulk(std::string_view target, std::string_view body) {
  const std::string_view path = PathOf(target);
  const bool hash_lookup = path == kHashLookupPath;
  if (!hash_lookup && path != kLinkQueryPath) return {404, "not found\n"};
  if (body.size() > kBulkMaxBytes) {
    return {413, "too large: at most " + std::to_string(kBulkMaxBytes) + " bytes\n", "text/plain",
            true};
  }
  const std::vector<std::string_view> lines = BulkKeyLines(body);
  if (lines.size() > kBulkMaxKeys) {
    return {413, "too large: at most " + std::to_string(kBulkMaxKeys) + " keys\n"};
  }
  // Each line is read exactly as the same GET parameter would be.
  const std::string_view prefix = hash_lookup ? "/f2e?ID=" : "/queryfid?type=str&url=";
  std::vector<LookupKey> keys;
  keys.reserve(lines.size());
  std::vector<std::string> wanted;
  for (const std::string_view line : lines) {
    std::string line_target(prefix);
    line_target += line;
    keys.push_back(hash_lookup ? ParseHashLookupTarget(line_target)
                               : ParseLinkQueryTarget(line_target));
    if (keys.back().fault.empty()) wanted.push_back(keys.back().hash);
  }
  BatchResult found =
      store_.FindMany(hash_lookup ? MappingKind::kBdhd : MappingKind::kQvod, wanted);
  if (found.failed) {
    return {503,   "store unavailable\n", "text/plain",
            false, kRetryAfterSeconds,    std::move(found.error)};
  }
  std::string answer;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!keys[i].fault.empty()) {
      answer += BulkAnswerLine(BulkStatus::kMalformed, lines[i], keys[i].fault);
    } else if (const auto it = found.found.find(keys[i].hash); it != found.found.end()) {
      answer += BulkAnswerLine(BulkStatus::kFound, lines[i], it->second);
    } else {
      answer += BulkAnswerLine(BulkStatus::kUnknown, lines[i], {});
    }
  }
  return {200, std::move(answer), "text/plain; charset=GBK"};
}

}  // namespace linkmill::services
