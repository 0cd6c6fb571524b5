#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures how long the real window takes to end once it is asked to close
# while a task is busy: a convert waiting on a service that never answers, a
# filter filling 100,000 rows, a page analysis in the middle of a slow
# download. Prints each round's time from the close request to the end of
# the process, and the median of each kind. Not part of the test suite.
#
# Usage: bench/close_time.sh [BUILD_DIR] [ROUNDS]
# Runs itself under a private X server when none is set.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$build" "$rounds"
fi
LINKMILL=$build/bin/linkmill
SEND_WINDOW_CLOSE=$build/tests/send_window_close
STALLING_SERVER=$build/tests/stalling_server
source "$root/tests/e2e/window_driver.sh"
source "$root/tests/e2e/busy_work.sh"

prepare_busy_work

# Sends the close request and polls every 5 ms for the end of the process;
# sets CLOSE_MS to the milliseconds between the two.
time_close() {
  local from to
  from=$(date +%s%N)
  "$SEND_WINDOW_CLOSE" "$WINDOW_ID" || fail "could not send the close request"
  while kill -0 "$WINDOW_PID" 2>/dev/null; do
    to=$(date +%s%N)
    [ $(((to - from) / 1000000)) -lt 10000 ] || fail "still running 10 s after the close"
    sleep 0.005
  done
  to=$(date +%s%N)
  wait "$WINDOW_PID"
  local status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
  CLOSE_MS=$(((to - from) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for kind in convert filter page; do
  : >"$work/times.$kind"
  for round in $(seq "$rounds"); do
    start_window
    begin_busy_work "$kind"
    # A page analysis is closed in the middle of its download.
    [ "$kind" != page ] || sleep 1
    time_close
    echo "$kind round $round: ${CLOSE_MS} ms"
    echo "$CLOSE_MS" >>"$work/times.$kind"
  done
  echo "$kind: median $(median <"$work/times.$kind") ms over $rounds rounds"
done
