// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers read from and written to text, rounding, and the Chinese amount.
//
// Reading folds full-width forms to half width first, as ToHalfWidth does, so
// "１２" reads as 12; what does not read as a number gives 0, never an error.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/types.h"

namespace linkmill {

// Half-width folding, leading white space, optional sign, decimal digits,
// accumulated in 32-bit two's complement that wraps.
std::int32_t TextToInt(std::string_view t);

// As TextToInt but in signed 64 bits, saturating at the limits instead of
// wrapping: sizes of files of 2 GiB and more must read truly.
std::int64_t TextToInt64(std::string_view t);

double TextToReal(std::string_view t);
Text IntToText(std::int64_t i);

// "%.13g".
Text RealToText(double x);

// Halves away from zero, after a nudge of 1e-12 that rounds values sitting
// just below a half in double precision up.
double RoundReal(double x, int n);

// Whole numbers 1..99 as a Chinese currency amount: 16 gives "一十六元整".
Text ChineseAmount(double x);

}  // namespace linkmill
