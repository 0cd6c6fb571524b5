// SPDX-License-Identifier: GPL-3.0-or-later
// Lookups asked many at a time: the body of one bulk request, and its answer
// taken apart into what each key's own GET would have given, so that a row
// converts the same whichever way its lookups went.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "net/http_get.h"
#include "text/types.h"

namespace linkmill {

// Keys in one bulk request at most. Measured on 1000 qvod rows against the
// services 50 ms away (medians of 7): 0.35 s at 250 keys, 0.55 s at 50 (more
// round trips), 0.37 s at 1000 (one service thread answers the first batch
// alone, where smaller ones are shared among its threads).
inline constexpr int kBulkBatchKeys = 250;
// What one bulk answer may hold: a line per key with the key again and a
// link of at most the single answer's size.
inline constexpr std::int64_t kBulkAnswerCap = std::int64_t{8} << 20;

// The path a bulk request of a lookup goes to: "/f2e" or "/queryfid".
std::string_view BulkPathOf(bool hash_lookup);

// The request body: each key line (bulk_lines.h) followed by LF.
Text BulkBody(const std::vector<Text>& key_lines);

// What each key's GET would have answered, key for key in the order asked:
// found as 200 with the value as the body, unknown as 404, malformed as 400.
// Nothing when the answer is no complete bulk answer to exactly these keys.
std::optional<std::vector<FetchResult>> SplitBulkAnswer(const FetchResult& answer,
                                                        const std::vector<Text>& key_lines);

// The host answered a bulk request as a server that has none would (no such
// path, method not allowed, a body refused): it is asked with GETs instead.
bool SpeaksOnlyGet(const FetchResult& answer);

}  // namespace linkmill
