// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/date.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/show_bytes.h"

namespace linkmill {
namespace {

using testing::Show;

// Trailing fields that are zero are dropped: seconds 0 drops the seconds part, and minutes and
// seconds 0 drop both. A zero field before a nonzero one is still written, as "0", so the 0:0:7
// case keeps its hour and minute. Numbers carry no leading zeros, so month 1 and minute 9 are
// single digits.
TEST(DateTimeTest, DateTimeText) {
  struct Case {
    DateTime dt;
    Text want;
  };
  // Each literal ends right after a unit's bytes, so the digit that follows is not swallowed into
  // the preceding \x escape.
  const Case cases[] = {
      // 2013年12月20日10时9分48秒
      {{2013, 12, 20, 10, 9, 48},
       "2013\xC4\xEA"
       "12\xD4\xC2"
       "20\xC8\xD5"
       "10\xCA\xB1"
       "9\xB7\xD6"
       "48\xC3\xEB"},
      // 2013年12月20日10时5分
      {{2013, 12, 20, 10, 5, 0},
       "2013\xC4\xEA"
       "12\xD4\xC2"
       "20\xC8\xD5"
       "10\xCA\xB1"
       "5\xB7\xD6"},
      // 2013年12月20日10时
      {{2013, 12, 20, 10, 0, 0},
       "2013\xC4\xEA"
       "12\xD4\xC2"
       "20\xC8\xD5"
       "10\xCA\xB1"},
      // 2013年12月20日
      {{2013, 12, 20, 0, 0, 0},
       "2013\xC4\xEA"
       "12\xD4\xC2"
       "20\xC8\xD5"},
      // 2013年12月20日0时0分7秒
      {{2013, 12, 20, 0, 0, 7},
       "2013\xC4\xEA"
       "12\xD4\xC2"
       "20\xC8\xD5"
       "0\xCA\xB1"
       "0\xB7\xD6"
       "7\xC3\xEB"},
      // 2013年12月20日0时30分
      {{2013, 12, 20, 0, 30, 0},
       "2013\xC4\xEA"
       "12\xD4\xC2"
       "20\xC8\xD5"
       "0\xCA\xB1"
       "30\xB7\xD6"},
      // 2024年1月5日
      {{2024, 1, 5, 0, 0, 0},
       "2024\xC4\xEA"
       "1\xD4\xC2"
       "5\xC8\xD5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(DateTimeText(c.dt)), Show(c.want));
}

// The fields must be local time. mktime reads them back as local time, and the result must lie
// between the two time() readings taken around the call.
TEST(DateTimeTest, CurrentDateTimeIsLocalNow) {
  const std::time_t before = std::time(nullptr);
  const DateTime now = CurrentDateTime();
  const std::time_t after = std::time(nullptr);
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so the fields are shifted before mktime.
  tm.tm_year = now.year - 1900;
  tm.tm_mon = now.month - 1;
  tm.tm_mday = now.day;
  tm.tm_hour = now.hour;
  tm.tm_min = now.minute;
  tm.tm_sec = now.second;
  // -1 lets mktime decide daylight saving itself; a fixed 0 could put the read-back an hour off.
  tm.tm_isdst = -1;
  const std::time_t read_back = std::mktime(&tm);
  EXPECT_GE(read_back, before);
  EXPECT_LE(read_back, after);
}

}  // namespace
}  // namespace linkmill
