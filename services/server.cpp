// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/server.h"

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
    : store_(store), http_([this](std::string_view target) { return Answer(target); }, limits) {}

HttpAnswer Server::Answer(std::string_view target) {
  const std::string_view path = PathOf(target);
  if (path == kHashLookupPath) return AnswerHashLookup(target);
  if (path == kLinkQueryPath) return AnswerLinkQuery(target);
  return {404, "not found\n"};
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

}  // namespace linkmill::services
