// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/bytes.h"

#include <algorithm>
#include <cstring>

#include "text/counts.h"

namespace linkmill {

using text_counts::ClampLength;
using text_counts::kMaxCount;

std::int32_t BytesLength(const ByteBuffer& b) { return ClampLength(b.size()); }

ByteBuffer BlankBytes(std::int64_t n) {
  if (n <= 0 || n > kMaxCount) return ByteBuffer();
  return ByteBuffer(static_cast<std::size_t>(n), 0);
}

ByteBuffer BytesLeft(const ByteBuffer& b, std::int64_t n) {
  if (n <= 0) return ByteBuffer();
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, b.size()));
  return ByteBuffer(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(k));
}

ByteBuffer ConcatBytes(std::initializer_list<const ByteBuffer*> parts) {
  std::size_t total = 0;
  for (const ByteBuffer* p : parts) total += p ? p->size() : 0;
  ByteBuffer out;
  out.reserve(total);
  for (const ByteBuffer* p : parts) {
    if (p) out.insert(out.end(), p->begin(), p->end());
  }
  return out;
}

ByteBuffer TextToBytes(std::string_view t) {
  // As unsigned bytes from the start, so that the copy is one block copy and
  // not a conversion of each char.
  const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
  return ByteBuffer(bytes, bytes + t.size());
}

ByteBuffer IntToBytes(std::int32_t i) {
  const auto u = static_cast<std::uint32_t>(i);
  return ByteBuffer{static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
}

Text BytesToText(const ByteBuffer& b) {
  if (b.empty()) return Text();
  const void* zero = std::memchr(b.data(), 0, b.size());
  const auto* end = zero ? static_cast<const unsigned char*>(zero) : b.data() + b.size();
  return Text(reinterpret_cast<const char*>(b.data()), static_cast<std::size_t>(end - b.data()));
}

// The runs between zero bytes are found with memchr and moved whole: a big
// input without a zero byte costs one scan.
std::size_t DropZeroBytes(char* bytes, std::size_t n) {
  if (n == 0) return 0;
  const char* const end = bytes + n;
  auto* zero = static_cast<char*>(std::memchr(bytes, '\0', n));
  if (zero == nullptr) return n;
  char* out = zero;
  for (const char* from = zero + 1; from < end;) {
    const auto* next =
        static_cast<const char*>(std::memchr(from, '\0', static_cast<std::size_t>(end - from)));
    if (next == nullptr) next = end;
    std::memmove(out, from, static_cast<std::size_t>(next - from));
    out += next - from;
    from = next + 1;
  }
  return static_cast<std::size_t>(out - bytes);
}

}  // namespace linkmill
