// SPDX-License-Identifier: GPL-3.0-or-later
// Byte buffers: counted runs of bytes that may hold zero bytes.
//
// Lengths count bytes; out-of-range arguments give the empty buffer, never an
// error.
#pragma once

#include <cstddef>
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

// Text that a user pastes holds no zero byte, so wherever outside bytes
// become the input box's text (a file dropped on the window, linkmill-cli's
// input) every zero byte is dropped and the bytes on either side close up.
// Works on the n bytes at bytes in place, in any encoding whose characters
// never hold a zero byte (GBK, UTF-8); returns how many bytes are kept.
std::size_t DropZeroBytes(char* bytes, std::size_t n);

}  // namespace linkmill
