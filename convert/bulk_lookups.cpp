// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/bulk_lookups.h"

#include "links/bulk_lines.h"
#include "links/lookup_protocol.h"
#include "text/bytes.h"

namespace linkmill {

std::string_view BulkPathOf(bool hash_lookup) {
  return hash_lookup ? kHashLookupPath : kLinkQueryPath;
}

Text BulkBody(const std::vector<Text>& key_lines) {
  Text body;
  for (const Text& line : key_lines) {
    body += line;
    body += '\n';
  }
  return body;
}

std::optional<std::vector<FetchResult>> SplitBulkAnswer(const FetchResult& answer,
                                                        const std::vector<Text>& key_lines) {
  // Only a 200 answer is split. For anything else, Settle in converters.cpp fails every key with
  // the answer itself, its body cleared.
  if (!answer.ok() || answer.status != 200) return std::nullopt;
  const std::string_view body(reinterpret_cast<const char*>(answer.body.data()),
                              answer.body.size());
  std::optional<std::vector<BulkAnswer>> lines = ParseBulkAnswers(body);
  // There must be exactly one answer line per key asked.
  if (!lines || lines->size() != key_lines.size()) return std::nullopt;
  std::vector<FetchResult> results;
  results.reserve(key_lines.size());
  for (std::size_t i = 0; i < key_lines.size(); ++i) {
    BulkAnswer& line = (*lines)[i];
    // Lines must come back in the order asked; a key out of place rejects the whole answer rather
    // than giving one key another key's value.
    if (line.key != key_lines[i]) return std::nullopt;
    // Each per-key result takes the bulk answer's content type, as if that key's own GET had
    // answered.
    FetchResult result{.body = {}, .error = FetchError::kNone, .status = 200,
                       .content_type = answer.content_type};
    switch (line.status) {
      case BulkStatus::kFound:
        result.body.assign(line.value.begin(), line.value.end());
        break;
      case BulkStatus::kUnknown:
        result.error = FetchError::kHttpStatus;
        result.status = 404;
        break;
      case BulkStatus::kMalformed:
        result.error = FetchError::kHttpStatus;
        result.status = 400;
        break;
    }
    results.push_back(std::move(result));
  }
  return results;
}

bool SpeaksOnlyGet(const FetchResult& answer) {
  // Settle treats these statuses as a host without bulk requests: it marks the host get_only and
  // queues each lookup again as a GET.
  return answer.status == 400 || answer.status == 404 || answer.status == 405 ||
         answer.status == 501;
}

}  // namespace linkmill
