#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One window per user and display: a later start hands its argument (a link,
# or a file named from its own folder) to the running window and ends with 0;
# into an empty list the argument is filtered, into a list with rows its links
# are added and the input box stays;
# without an argument it only brings the window forward; --new-window opens a
# second one; after the window was killed, its socket left behind is taken
# over by the next start.
# Usage (under xvfb-run): one_window.sh LINKMILL SEND_WINDOW_CLOSE
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
source "$(dirname "$0")/window_driver.sh"

work=$(mktemp -d)
others=()
cleanup() {
  kill -9 "${WINDOW_PID:-}" "${others[@]}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"

link1='bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|Velmora01.rmvb'
link2='qvod://161941792|EB2F5E6BE05074D8D2229C9B778D1CFA618E4421|Velmora-01.rmvb'

windows() { xdotool search --onlyvisible --name '^Linkmill$' 2>/dev/null | wc -l; }

# A later start: must end by itself with status 0.
later_start() {
  timeout 30 "$LINKMILL" "$@" 2>"$work/stderr"
  local status=$?
  [ "$status" -eq 0 ] || fail "linkmill $*: status $status; stderr: $(cat "$work/stderr")"
}

# Waits until the input box holds exactly the text given.
wait_for_input() {
  local input
  for _ in $(seq 100); do
    input=$(read_box input; echo .)
    [ "${input%.}" == "$1" ] && return 0
    sleep 0.2
  done
  fail "the input box holds $(printf '%q' "${input%.}"), want $(printf '%q' "$1")"
}

start_window --no-start-services
first=$WINDOW_PID

later_start "$link1"
wait_for_input "$link1"$'\n'
wait_for_log "找到地址共1条......"
[ "$(windows)" -eq 1 ] || fail "$(windows) windows after a start with a link"

mkdir "$work/elsewhere"
printf 'see %s\n' "$link2" >"$work/elsewhere/post.txt"
(cd "$work/elsewhere" && later_start post.txt)
wait_for_log "收到地址1条，新加入列表1条......"
wait_for_input "$link1"$'\n'

later_start
sleep 0.5
wait_for_input "$link1"$'\n'
[ "$(windows)" -eq 1 ] || fail "$(windows) windows after a start without argument"
kill -0 "$first" 2>/dev/null || fail "the first window ended"

"$LINKMILL" --new-window --no-start-services &
others+=($!)
for _ in $(seq 100); do
  [ "$(windows)" -eq 2 ] && break
  sleep 0.1
done
[ "$(windows)" -eq 2 ] || fail "--new-window opened no second window"
kill -9 "${others[@]}"
wait "${others[@]}" 2>/dev/null

# Killed, the window leaves its socket behind: the next start is the window.
kill -9 "$first"
wait "$first" 2>/dev/null
[ -S "$XDG_RUNTIME_DIR/linkmill/window-${DISPLAY//[:]/_}.sock" ] ||
  fail "no socket left behind in $XDG_RUNTIME_DIR/linkmill: $(ls "$XDG_RUNTIME_DIR/linkmill")"
start_window --no-start-services "$link2"
wait_for_input "$link2"$'\n'
wait_for_log "找到地址共1条......"
later_start "$link1"
wait_for_log "收到地址1条，新加入列表1条......"
wait_for_input "$link2"$'\n'
[ "$(windows)" -eq 1 ] || fail "$(windows) windows after taking over"

close_window
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS"
echo "PASS"
