// SPDX-License-Identifier: GPL-3.0-or-later
// The one test of well-formed UTF-8: no overlong forms, no surrogates,
// nothing beyond U+10FFFF, no sequence cut off at the end.
#pragma once

#include <cstddef>
#include <string_view>

namespace linkmill {

// The length (1 to 4) of the well-formed UTF-8 sequence at the start of in,
// or 0 when none starts there (in empty included).
std::size_t Utf8SequenceLength(std::string_view in);

// Whether all of in is well-formed UTF-8; the empty text is.
bool IsValidUtf8(std::string_view in);

}  // namespace linkmill
