// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_layout.h"

#include <algorithm>

namespace linkmill {

WindowLayout LayOutWindow(QSize client) {
  const int wider = std::max(0, client.width() - kSmallestClient.width());
  const int taller = std::max(0, client.height() - kSmallestClient.height());
  const int input_more = taller / 4;
  const int list_more = taller / 2;
  const int log_more = taller - input_more - list_more;

  WindowLayout layout;
  layout.input = QRect(15, 16, 441 + wider, 80 + input_more);
  const int lefts[] = {15, 104, 193, 282, 373};
  for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
    layout.buttons[i] = QRect(lefts[i], 102 + input_more, 80, 32);
  }
  layout.list = QRect(16, 136 + input_more, 440 + wider, 136 + list_more);
  layout.log = QRect(14, 280 + input_more + list_more, 440 + wider, 63 + log_more);
  layout.spare = QRect(476 + wider, 17, 440, 103);
  return layout;
}

}  // namespace linkmill
