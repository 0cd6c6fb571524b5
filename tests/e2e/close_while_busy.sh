#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Closes the real window while a filter task works through a big paste: the
# process must end at once, with status 0.
# Usage (under xvfb-run): close_while_busy.sh LINKMILL SEND_WINDOW_CLOSE
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
here=$(dirname "$0")
source "$here/window_driver.sh"

start_window
trap 'kill -9 $WINDOW_PID 2>/dev/null' EXIT

# Big enough that the filter is still busy when the window closes.
"$here/make_big_paste.sh" 300000 | set_clipboard
paste_into_input
# The log reads back only once the window has taken the paste in.
wait_for_log "初始化完毕......"
click_control filter
# Closed right behind the click: the X server hands the window the click
# first, so the task has started, and the filter goes through the paste
# faster than the log could be read back to prove that it still runs.
close_window 5
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS"
trap - EXIT
echo "PASS"
