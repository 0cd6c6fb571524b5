#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the pictures in docs/: the window after 筛选 on its sample input
# (screenshot.png), the list's context menu (context-menu.png) and the box of
# 复制 with its Chinese button (message-box.png), under a private X server.
# Not part of the test suite.
# Usage: tests/e2e/take_screenshot.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$build"
fi
LINKMILL=$build/bin/linkmill
SEND_WINDOW_CLOSE=$build/tests/send_window_close
source "$root/tests/e2e/window_driver.sh"

# Saves the screen within the window's client area, grown by margin pixels
# on every side, so that menus and boxes over it show whole.
shoot_window_area() {
  local file=$1 margin=$2
  eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
  import -window root -crop "$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))" \
    +repage "$file" || fail "import failed"
  echo "wrote $file"
}

start_window
trap 'kill -9 $WINDOW_PID 2>/dev/null' EXIT
click_control filter
wait_for_log "找到地址共40条......"
click_control list  # selects a row, as a user would
xdotool mousemove 0 0
sleep 0.5
import -window "$WINDOW_ID" "$root/docs/screenshot.png" || fail "import failed"
echo "wrote $root/docs/screenshot.png"

# The context menu of the row selected above.
read -r x y <<<"$(control_middle list)"
xdotool mousemove "$x" "$y" click 3
sleep 0.5
shoot_window_area "$root/docs/context-menu.png" 0
xdotool key Escape
sleep 0.3

click_control copy
sleep 0.5
shoot_window_area "$root/docs/message-box.png" 0
dismiss_message_box "复制成功！"
close_window
