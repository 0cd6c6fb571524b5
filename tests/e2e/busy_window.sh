#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real window under load: twenty quick presses of 筛选 and 转换 while the
# list fills must leave it answering clicks; and closing it while a task is
# busy (a convert waiting on a service that never answers, a filter filling
# 100,000 rows, a page analysis in the middle of a slow download), twenty
# times, must end the process within 2 s with status 0.
# Usage (under xvfb-run): busy_window.sh LINKMILL SEND_WINDOW_CLOSE STALLING_SERVER
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
STALLING_SERVER=$3
here=$(dirname "$0")
source "$here/window_driver.sh"
source "$here/busy_work.sh"

prepare_busy_work
"$here/make_big_paste.sh" 20000 >"$work/medium"

# Twenty quick presses while the list fills, then a click on 意见反馈.
start_window
set_clipboard <"$work/medium"
paste_into_input
for _ in $(seq 10); do
  click_control filter
  click_control convert
done
started=$(date +%s.%N)
click_control about
for _ in $(seq 100); do
  xdotool search --onlyvisible --name "关于 Linkmill" >/dev/null 2>&1 && break
  sleep 0.1
done
awk -v from="$started" -v to="$(date +%s.%N)" \
  'BEGIN { printf "the about box opened %.2f s after the click\n", to - from }'
dismiss_message_box "关于 Linkmill"
kill -0 "$WINDOW_PID" 2>/dev/null || fail "the window died under the presses"
close_window 2
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS after the presses"

# Close while busy, twenty times over the three kinds of work.
kinds=(convert filter page)
for round in $(seq 20); do
  start_window
  begin_busy_work "${kinds[round % 3]}"
  close_window 2
  [ "$WINDOW_STATUS" -eq 0 ] || fail "round $round: exit status $WINDOW_STATUS"
  echo "round $round: closed while busy, exit status 0"
done
echo "PASS"
