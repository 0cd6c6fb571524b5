// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/date.h"

#include <algorithm>
#include <ctime>
#include <string_view>

#include "text/cut.h"
#include "text/numbers.h"

namespace linkmill {

DateTime CurrentDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  DateTime dt;
  if (localtime_r(&now, &local) == nullptr) return dt;
  dt.year = local.tm_year + 1900;
  dt.month = local.tm_mon + 1;
  dt.day = local.tm_mday;
  dt.hour = local.tm_hour;
  dt.minute = local.tm_min;
  dt.second = std::min(local.tm_sec, 59);  // a leap second reads as 59
  return dt;
}

Text DateTimeText(const DateTime& dt) {
  constexpr std::string_view kYear = "\xC4\xEA";    // 年
  constexpr std::string_view kMonth = "\xD4\xC2";   // 月
  constexpr std::string_view kDay = "\xC8\xD5";     // 日
  constexpr std::string_view kHour = "\xCA\xB1";    // 时
  constexpr std::string_view kMinute = "\xB7\xD6";  // 分
  constexpr std::string_view kSecond = "\xC3\xEB";  // 秒
  Text out =
      ConcatText({IntToText(dt.year), kYear, IntToText(dt.month), kMonth, IntToText(dt.day), kDay});
  // The time is cut after its lowest field that is not zero.
  const int fields = dt.second != 0 ? 3 : dt.minute != 0 ? 2 : dt.hour != 0 ? 1 : 0;
  if (fields >= 1) out += ConcatText({IntToText(dt.hour), kHour});
  if (fields >= 2) out += ConcatText({IntToText(dt.minute), kMinute});
  if (fields >= 3) out += ConcatText({IntToText(dt.second), kSecond});
  return out;
}

}  // namespace linkmill
