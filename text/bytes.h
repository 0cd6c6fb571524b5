// SPDX-License-Identifier: GPL-3.0-or-later
// Byte buffers: counted runs of bytes that may hold zero bytes.
//
// Lengths count bytes; out-of-range arguments give the empty buffer, never an
// error.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "text/types.h"

namespace linkmill {

std::int32_t BytesLength(const ByteBuffer& b);
ByteBuffer BlankBytes(std::int64_t n);
ByteBuffer BytesLeft(const ByteBuffer& b, std::int64_t n);

// Missing parts (null pointers) add nothing.
ByteBuffer ConcatBytes(std::initializer_list<const ByteBuffer*> parts);
ByteBuffer TextToBytes(std::string_view t);

// Four bytes, low byte first.
ByteBuffer IntToBytes(std::int32_t i);

// The bytes before the first zero byte.
Text BytesToText(const ByteBuffer& b);

}  // namespace linkmill
