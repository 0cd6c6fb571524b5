// SPDX-License-Identifier: GPL-3.0-or-later
// The line format of bulk lookups, shared by the services and the client.
//
// A request body holds one key a line, each written as the GET parameter of
// the same lookup ("ID=" of /f2e, "url=" of /queryfid); LF ends a line, a CR
// before it is dropped, and the last line may lack its LF. The answer holds
// one line per key, in the order of the request:
//
//   status TAB key TAB value LF
//
// status is "found", "unknown" or "malformed"; key is the request's line
// again, so a client checks each answer against what it asked and can never
// take one key's answer for another's; value is the answer when found, the
// reason when malformed, and empty when unknown. Key and value escape "%" and
// every control byte as %XX, so neither can hold a TAB or a line end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkmill {

// The bounds of one bulk request.
inline constexpr std::size_t kBulkMaxKeys = 1000;
inline constexpr std::size_t kBulkMaxBytes = std::size_t{1} << 20;

enum class BulkStatus { kFound, kUnknown, kMalformed };

struct BulkAnswer {
  BulkStatus status = BulkStatus::kUnknown;
  std::string key;    // unescaped: the request's line as sent
  std::string value;  // unescaped
};

// The key lines of a request body; an empty body has none.
std::vector<std::string_view> BulkKeyLines(std::string_view body);

// "%" and the control bytes as %XX, every other byte as it is.
std::string EscapeBulkField(std::string_view field);
// The reverse; nothing when an escape is broken or a raw TAB, CR or LF is in it.
std::optional<std::string> UnescapeBulkField(std::string_view field);

// One answer line, LF included.
std::string BulkAnswerLine(BulkStatus status, std::string_view key, std::string_view value);

// The answers of a whole answer body; nothing when a line is not one of the
// form above or the last line lacks its LF.
std::optional<std::vector<BulkAnswer>> ParseBulkAnswers(std::string_view body);

// Every byte a request line may not hold as it is, as %XX: "%", control and
// space bytes, "|", and bytes from 0x80. The services decode it as they do
// the same GET parameter.
std::string EscapeBulkKey(std::string_view key);

}  // namespace linkmill
