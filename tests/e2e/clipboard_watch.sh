#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 监视剪贴板, left on from an earlier run: text with a link copied by another
# program (xclip) is filtered; the window's own copies are not.
# Usage (under xvfb-run): clipboard_watch.sh LINKMILL SEND_WINDOW_CLOSE
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
source "$(dirname "$0")/window_driver.sh"

work=$(mktemp -d)
cleanup() {
  kill -9 "${WINDOW_PID:-}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/linkmill"
printf '[clipboard]\nwatch=true\n' >"$XDG_CONFIG_HOME/linkmill/window.conf"

# Waits until the log, copied by the window alone, holds text. A copy by
# another program (read_box first empties the clipboard with xclip) could take
# the clipboard before a busy window has read the text that xclip put there;
# the window's own copy comes after it, as the events reach it in order.
wait_for_log_copied_by_window() {
  local log
  for _ in $(seq 300); do
    click_control log
    xdotool key --clearmodifiers ctrl+a ctrl+c
    sleep 0.2
    log=$(clipboard)
    [[ "$log" == *"$1"* ]] && return 0
  done
  fail "the log never showed \"$1\"; it holds: $log"
}

link='bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|Velmora01.rmvb'
start_window --no-start-services
printf '看这个 %s 好片\n' "$link" | set_clipboard
wait_for_log_copied_by_window "找到地址共1条......"
input=$(read_box input; echo .)
[ "${input%.}" == "$link"$'\n' ] || fail "the input box holds $(printf '%q' "${input%.}")"

# read_box copied the input box, a link in it, from the window itself; and
# 复制 copies the list.
click_control copy
dismiss_message_box "复制成功！"
sleep 0.5
log=$(read_box log)
found=$(grep -o "找到地址共" <<<"$log" | wc -l)
[ "$found" -eq 1 ] || fail "the window's own copies were filtered again; the log: $log"

close_window
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS"
echo "PASS"
