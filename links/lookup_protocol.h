// SPDX-License-Identifier: GPL-3.0-or-later
// The two requests between Linkmill and its lookup services, written once for
// the client that sends them and the services that read them: the hash lookup
// "/f2e?ID=<bdhd hash>" and the link query "/queryfid?type=str&url=<qvod link>".
#pragma once

#include <string>
#include <string_view>

namespace linkmill {

inline constexpr std::string_view kHashLookupPath = "/f2e";
inline constexpr std::string_view kLinkQueryPath = "/queryfid";

// "/f2e?ID=" and the hash as it is.
std::string HashLookupTarget(std::string_view bdhd_hash);

// "/queryfid?type=str&url=" and the link escaped by EscapeQueryLink. The link
// goes last, so it runs to the end of the target, "&" and "?" of its own
// included.
std::string LinkQueryTarget(std::string_view qvod_link);

// The link as the query carries it: "%", "#" and every byte a request line may
// not hold raw (blanks and control bytes, bytes from 0x80 up, and
// " < > \ ^ ` { | }") become %XX with upper-case digits; other bytes stay.
// An escape the link itself holds ("%7C" in a page's link) so reaches the
// services as written, and the bars, GBK bytes and "#" of a link arrive whole.
std::string EscapeQueryLink(std::string_view link);

// The services' reading of what follows "url=": every %XX to its byte (a "%"
// that starts no escape stays). A link that arrives with a bar of its own was
// sent by hand without escaping, so it is taken as it is: a "%7C" in it is
// text of the link, not a bar. UnescapeQueryLink(EscapeQueryLink(link)) is
// link for every link without zero bytes.
std::string UnescapeQueryLink(std::string_view sent);

}  // namespace linkmill
