// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the two lookup requests from their raw request targets. The targets
// are parsed here rather than through the HTTP library's query parameters: the
// qvod link runs unescaped to the end of the target and may hold "&", "+" and
// GBK bytes that a form decoder would change.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkmill::services {

// The upper-case hash a request looks up, or why the request is refused.
struct LookupKey {
  std::string hash;        // set when fault is empty
  std::string_view fault;  // a short reason for a 400 answer
};

// "/f2e?ID=" and the 32 hexadecimal digits of a bdhd hash.
LookupKey ParseHashLookupTarget(std::string_view target);

// "/queryfid?type=str&url=" and a qvod link, running to the end of the target:
// escaped as Linkmill sends it ("%", "#", the bars and every byte a request
// line may not hold raw as %XX), or raw, with bars of its own, and then taken
// as it is (UnescapeQueryLink). The key is the link's
// hash field as the window's list reads it (ParseLink), 40 hexadecimal digits,
// so the same file under another name finds the same answer.
LookupKey ParseLinkQueryTarget(std::string_view target);

// Every "%XX" to its byte, "%00" to nothing (text/percent.h); nothing when a
// "%" is not followed by two hexadecimal digits. "+" stays "+".
std::optional<std::string> DecodePercentEscapes(std::string_view s);

}  // namespace linkmill::services
