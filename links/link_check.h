// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a text is a link or hash another program will take as one: the
// checks on what a lookup service answers.
#pragma once

#include <cstddef>
#include <string_view>

namespace linkmill {

// True when s is exactly length hexadecimal digits, either case.
bool IsHexDigits(std::string_view s, std::size_t length);

// Why a GBK bdhd link is not one well-formed link, or the empty view when it
// is: "bdhd://", decimal size, "|", 32 hexadecimal digits, "|", a file name of
// at least one byte without control bytes or "#" (a reader cuts a name at "#").
std::string_view BdhdLinkFault(std::string_view link);

}  // namespace linkmill
