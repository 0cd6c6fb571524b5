#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the pictures in docs/ under a private X server: the window grown
# bigger after 筛选 and 转换 on its sample input with one link the demo
# mappings do not know, the failed row's tooltip showing (screenshot.png);
# the list's context menu (context-menu.png); and the box of 复制 with its
# Chinese button (message-box.png). The services it starts run on a port of
# their own, on a store of their own that begins with the demo mappings.
# Not part of the test suite.
# Usage: tests/e2e/take_screenshot.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$build"
fi
LINKMILL=$build/bin/linkmill
SEND_WINDOW_CLOSE=$build/tests/send_window_close
source "$root/tests/e2e/window_driver.sh"

account=$(mktemp -d)
cleanup() {
  kill -9 "${WINDOW_PID:-}" 2>/dev/null
  rm -rf "$account"
}
trap cleanup EXIT
# A settings folder of its own, so that the window starts at the layout's size.
export HOME=$account/home XDG_CONFIG_HOME=$account/config XDG_DATA_HOME=$account/data
export LINKMILL_SERVICES_IDLE_EXIT=5
host=127.0.0.1:$((20000 + RANDOM % 20000))

# Saves the screen within the window's client area, grown by margin pixels
# on every side, so that menus and boxes over it show whole.
shoot_window_area() {
  local file=$1 margin=$2
  eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
  import -window root -crop "$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))" \
    +repage "$file" || fail "import failed"
  echo "wrote $file"
}

start_window --hash-lookup-host "$host" --link-query-host "$host"
# The sample, with a link the demo mappings do not know as its third line.
sample=$(read_box input)
unknown='bdhd://123456789|0123456789ABCDEF0123456789ABCDEF|Velmora99.rmvb'
{ sed -n 1,2p <<<"$sample"; echo "$unknown"; sed -n '3,$p' <<<"$sample"; } | set_clipboard
paste_into_input
click_control filter
wait_for_log "找到地址共41条......"
click_control convert
wait_for_log "转换完毕!!......"

# Grown, with the link column shown from the header's menu.
xdotool windowmove "$WINDOW_ID" 40 40 windowsize "$WINDOW_ID" 900 600
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
taller=$((HEIGHT - 353))
list_top=$((Y + 136 + taller / 4))
xdotool mousemove $((X + 100)) $((list_top + 10)) click 3
sleep 0.5
xdotool key --clearmodifiers Up Return  # the last item: 地址
sleep 0.3
# The first row selected, the pointer on the failed third row for its tooltip.
row_height=18
first_row=$((list_top + 27))
xdotool mousemove $((X + 150)) "$first_row" click 1
sleep 0.3
xdotool mousemove $((X + 160)) $((first_row + 2 * row_height))
sleep 2
shoot_window_area "$root/docs/screenshot.png" 0

# The context menu of the row selected above.
xdotool mousemove $((X + 150)) "$first_row" click 3
sleep 0.5
shoot_window_area "$root/docs/context-menu.png" 0
xdotool key Escape
sleep 0.3

xdotool mousemove $((X + 193 + 40)) $((Y + 102 + taller / 4 + 16)) click 1
sleep 0.5
shoot_window_area "$root/docs/message-box.png" 0
dismiss_message_box "复制成功！"
close_window
