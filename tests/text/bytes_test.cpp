// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace linkmill {
namespace {

// The largest signed 64-bit count, to show that a huge length is clamped or refused rather than
// allocated.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// IntToBytes writes four bytes, low first, in two's complement: 20013 is 0x4E2D, so 2D 4E 00 00,
// and -2 is FE FF FF FF. BytesLeft gives nothing for a count of 0 or less, and the whole buffer
// for a count past its end. ConcatBytes skips a null pointer.
TEST(BytesTest, Table) {
  const ByteBuffer empty;
  const ByteBuffer big(2048, 7);
  const ByteBuffer ab = {0x61, 0x62};
  struct Case {
    const char* name;
    ByteBuffer got, want;
  };
  const Case cases[] = {
      {"IntToBytes 20013", IntToBytes(20013), {0x2D, 0x4E, 0x00, 0x00}},
      {"IntToBytes 1", IntToBytes(1), {0x01, 0x00, 0x00, 0x00}},
      {"IntToBytes -2", IntToBytes(-2), {0xFE, 0xFF, 0xFF, 0xFF}},
      {"BytesLeft 0", BytesLeft(big, 0), {}},
      {"BytesLeft -1", BytesLeft(big, -1), {}},
      {"BytesLeft 1", BytesLeft(ab, 1), {0x61}},
      {"BytesLeft max", BytesLeft(ab, kMax64), ab},
      {"BlankBytes 3", BlankBytes(3), {0, 0, 0}},
      {"BlankBytes 0", BlankBytes(0), {}},
      {"BlankBytes max", BlankBytes(kMax64), {}},
      {"Concat empties", ConcatBytes({&empty, &empty}), {}},
      {"Concat", ConcatBytes({&ab, &empty, nullptr, &ab}), {0x61, 0x62, 0x61, 0x62}},
      {"TextToBytes", TextToBytes("a\xB0"), {0x61, 0xB0}},
      {"TextToBytes empty", TextToBytes(""), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  // BytesToText stops at the first zero byte, so a leading zero gives an empty string.
  EXPECT_EQ(BytesToText({0x61, 0x62, 0x00, 0x63}), "ab");
  EXPECT_EQ(BytesToText({0x00, 0x61}), "");
  EXPECT_EQ(BytesToText(empty), "");
  EXPECT_EQ(BytesToText(ab), "ab");
  EXPECT_EQ(BytesLength(big), 2048);
  EXPECT_EQ(BytesLength(empty), 0);
}

// DropZeroBytes moves the other bytes forward in place and returns how many remain, and the caller
// resizes to that length. The 70000-zero case checks a long run ahead of the kept text.
TEST(DropZeroBytesTest, Table) {
  const std::string z(1, '\0');
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {z, ""},
      {z + z + "a" + z + "b" + z + z, "ab"},
      {"a" + z + z + z + "bc" + z + "\xB2\xE2", "abc\xB2\xE2"},
      {std::string(70000, '\0') + "end", "end"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.in;
    bytes.resize(DropZeroBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, c.want) << c.in.size() << " bytes in";
  }
}

}  // namespace
}  // namespace linkmill
