#include "text/bytes.h"

#include <algorithm>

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

ByteBuffer TextToBytes(std::string_view t) { return ByteBuffer(t.begin(), t.end()); }

ByteBuffer IntToBytes(std::int32_t i) {
  const auto u = static_cast<std::uint32_t>(i);
  return ByteBuffer{static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
}

Text BytesToText(const ByteBuffer& b) {
  const auto zero = std::find(b.begin(), b.end(), 0);
  return Text(b.begin(), zero);
}

}  // namespace linkmill
