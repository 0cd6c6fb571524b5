#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real window at the keyboard: Ctrl+Tab types a TAB, Tab and Shift+Tab
# walk the controls in their visual order past the hidden box, Return presses
# the focused button and Escape closes its message box.
# Usage (under xvfb-run): window_keys.sh LINKMILL SEND_WINDOW_CLOSE
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
source "$(dirname "$0")/window_driver.sh"

start_window
trap 'kill -9 $WINDOW_PID 2>/dev/null' EXIT

# Ctrl+Tab in the input box.
click_control input
xdotool key --clearmodifiers ctrl+a BackSpace a ctrl+Tab b
input=$(read_box input; echo .)
[ "${input%.}" == $'a\tb' ] || fail "Ctrl+Tab left $(printf '%q' "${input%.}") in the input box"

# Tab from the input box to 筛选, Return presses it.
link='bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|Velmora01.rmvb'
printf '%s' "$link" | set_clipboard
paste_into_input
xdotool key --clearmodifiers Tab Return
wait_for_log "找到地址共1条......"

# Three more Tabs reach 复制; Return opens its box and Escape closes it.
printf '' | set_clipboard
click_control input
xdotool key --clearmodifiers Tab Tab Tab Return
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '复制成功！' 2>/dev/null | head -1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "Return on the third control after the input box opened no copy box"
xdotool key --clearmodifiers Escape
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '复制成功！' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '复制成功！' >/dev/null 2>&1 && fail "Escape left the box open"
copied=$(clipboard; echo .)
[ "${copied%.}" == "$link"$'\n' ] || fail "复制 copied $(printf '%q' "${copied%.}")"

# Shift+Tab three times from 复制 walks back to the input box.
xdotool key --clearmodifiers shift+Tab shift+Tab shift+Tab ctrl+End x
input=$(read_box input; echo .)
[[ "${input%.}" == *x ]] || fail "after Shift+Tab the input box holds $(printf '%q' "${input%.}")"

# Tab from the log goes round to the input box, not to the hidden box.
click_control log
xdotool key --clearmodifiers Tab ctrl+End y
input=$(read_box input; echo .)
[[ "${input%.}" == *xy ]] || fail "Tab from the log did not reach the input box: $(printf '%q' "${input%.}")"

close_window
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS"
trap - EXIT
echo "PASS"
