// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/postgres/postgres_copy.h"

#include <gtest/gtest.h>

namespace linkmill::services {
namespace {

TEST(PostgresCopy, WritesAndReadsFieldsOfEveryByte) {
  const struct {
    std::string value;
    const char* text;   // as a text field
    const char* bytea;  // as a bytea field
  } cases[] = {
      {"", "", "\\\\x"},
      {"AB09", "AB09", "\\\\x41423039"},
      {"a\\b\tc\nd\re\bf\fg\vh", "a\\\\b\\tc\\nd\\re\\bf\\fg\\vh",
       "\\\\x615c6209630a640d6508660c670b68"},
      // GBK whose second byte is a backslash, and a byte that is no UTF-8.
      {"\x81\x5C\xFF", "\x81\\\\\xFF", "\\\\x815cff"},
      {"\\N", "\\\\N", "\\\\x5c4e"},
  };
  for (const auto& c : cases) {
    std::string text;
    AppendCopyText(c.value, &text);
    EXPECT_EQ(text, c.text) << c.text;
    EXPECT_EQ(ReadCopyText(text), c.value) << c.text;
    std::string bytea;
    AppendCopyBytea(c.value, &bytea);
    EXPECT_EQ(bytea, c.bytea) << c.bytea;
    EXPECT_EQ(ReadCopyBytea(bytea), c.value) << c.bytea;
  }
}

TEST(PostgresCopy, RefusesWhatCopyNeverWrites) {
  for (const char* field : {"\\", "a\\", "\\q"}) {
    EXPECT_FALSE(ReadCopyText(field)) << field;
  }
  for (const char* field : {"", "41", "\\\\x4", "\\\\xZZ", "\\x41"}) {
    EXPECT_FALSE(ReadCopyBytea(field)) << field;
  }
}

}  // namespace
}  // namespace linkmill::services
