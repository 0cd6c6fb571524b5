// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/lists.h"

#include <gtest/gtest.h>

namespace linkmill {
namespace {

// The flag true sorts ascending and false sorts descending. ListItem is 1-based, so item 1 is the
// first text appended.
TEST(ListTest, SortIntListAndItems) {
  IntList list = {41, 90, 45};
  SortIntList(list, false);
  EXPECT_EQ(list, (IntList{90, 45, 41}));
  SortIntList(list, true);
  EXPECT_EQ(list, (IntList{41, 45, 90}));

  TextList texts;
  EXPECT_EQ(ListCount(texts), 0);
  ListAppend(texts, "a");
  ListAppend(texts, "b");
  EXPECT_EQ(ListCount(texts), 2);
  EXPECT_EQ(ListItem(texts, 1), "a");
  EXPECT_EQ(ListItem(texts, 2), "b");
}

}  // namespace
}  // namespace linkmill
