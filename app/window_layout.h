// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's controls sit for a given size of its client area.
#pragma once

#include <QRect>
#include <QSize>
#include <array>

namespace linkmill {

// The client area's smallest size, and the size it starts with: with a usual
// frame the window is then 475 x 391.
inline constexpr QSize kSmallestClient(459, 353);

struct WindowLayout {
  QRect input;
  std::array<QRect, 5> buttons;  // 筛选, 转换, 复制, 清空, 意见反馈
  QRect list;
  QRect log;
  QRect spare;  // 编辑框2, always just right of the client area
};

// At the smallest size every control has its place of the fixed layout. A
// bigger window widens the input box, the list and the log by all of the
// extra width; of the extra height the list takes a half and the two boxes a
// quarter each. The buttons keep their size, in one row under the input box.
WindowLayout LayOutWindow(QSize client);

}  // namespace linkmill
