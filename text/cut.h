// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring, cutting and joining text by bytes.
//
// Positions and lengths count bytes; positions start at 1; out-of-range
// arguments give the empty text, never an error. Cuts may split a two-byte
// character: they count bytes, not characters.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "text/types.h"

namespace linkmill {

std::int32_t TextLength(std::string_view t);
Text TextLeft(std::string_view t, std::int64_t n);
Text TextRight(std::string_view t, std::int64_t n);
Text TextMid(std::string_view t, std::int64_t start, std::int64_t n);
Text ConcatText(std::initializer_list<std::string_view> parts);
Text BlankText(std::int64_t n);

}  // namespace linkmill
