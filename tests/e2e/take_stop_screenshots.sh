#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes two pictures for docs/ under a private X server, with lookup services
# that answer slowly (slow_services): the window after 转换 was stopped with
# Escape part-way (stopped.png), and after a later start handed it a new link
# while a second 转换 ran (hand-over.png). Not part of the test suite.
# Usage: tests/e2e/take_stop_screenshots.sh [BUILD_DIR]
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
  kill -9 "${WINDOW_PID:-}" "${SERVICES_PID:-}" 2>/dev/null
  rm -rf "$account"
}
trap cleanup EXIT
export HOME=$account/home XDG_CONFIG_HOME=$account/config XDG_RUNTIME_DIR=$account/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

"$build/tests/slow_services" 150 >"$account/port" &
SERVICES_PID=$!
for _ in $(seq 50); do [ -s "$account/port" ] && break; sleep 0.1; done
host=127.0.0.1:$(awk '{print $2}' "$account/port")

# Grown for the picture, so that more rows and log lines show, then back to
# the size the clicks are placed for; the log's selection (left by reading
# it) goes away with the focus.
shoot() {
  local width height
  eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
  width=$WIDTH height=$HEIGHT
  click_control input
  xdotool windowsize "$WINDOW_ID" 720 560
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1" || fail "import failed"
  echo "wrote $1"
  xdotool windowsize "$WINDOW_ID" "$width" "$height"
  sleep 0.5
}

# Waits until the title shows at least n rows done.
wait_for_done() {
  local title
  for _ in $(seq 300); do
    title=$(xdotool getwindowname "$WINDOW_ID")
    [[ "$title" =~ 转换中\ ([0-9]+)/ ]] && [ "${BASH_REMATCH[1]}" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "the convert never got to $1 rows: $title"
}

start_window --no-start-services --parallel 1 --hash-lookup-host "$host" --link-query-host "$host"
click_control filter
wait_for_log "找到地址共40条......"
click_control convert
wait_for_done 12
xdotool key --window "$WINDOW_ID" Escape
wait_for_log "条未转换......"
sleep 0.5
shoot "$root/docs/stopped.png"

click_control convert
wait_for_done 30
"$LINKMILL" 'bdhd://123456789|0123456789ABCDEF0123456789ABCDEF|Velmora99.rmvb' 2>/dev/null
wait_for_log "收到地址1条，新加入列表1条......"
wait_for_log "转换完毕!!......" 120
# The list scrolled to its end, where the new row waits.
eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
xdotool mousemove $((X + 100)) $((Y + 200)) click 1 key ctrl+End
sleep 0.5
shoot "$root/docs/hand-over.png"
close_window
