// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a web page for links: whether a text carries link hashes, and which
// of the scripts a page loads are worth fetching.
#pragma once

#include <string_view>
#include <vector>

#include "text/types.h"

namespace linkmill {

// A text carries link hashes when its first pair of bars, raw or escaped as
// "%7C" (either case), encloses a bdhd (32 bytes) or qvod (40 bytes) hash.
bool CarriesLinkHashes(std::string_view text);

// An address that 筛选 fetches as a web page: it begins "http://" or
// "https://" (lower case).
bool IsPageAddress(std::string_view text);

// The scheme a page's scripts are fetched with: "https://" for a page whose
// address begins so, else "http://".
std::string_view PageScheme(std::string_view address);

// The host of an address: the first text between "//" and "/", or "未知".
Text PageHost(std::string_view address);

// The addresses of the scripts page loads from host, in the order of its
// src="..." attributes, repeats included: only values holding ".js" that begin
// with "/", each after scheme and host. None when the host is unknown.
std::vector<Text> ScriptAddresses(std::string_view page, std::string_view scheme,
                                  std::string_view host);

}  // namespace linkmill
