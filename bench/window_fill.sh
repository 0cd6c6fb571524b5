#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the real window on a big paste, RUNS times (default 3), each in a
# fresh window: the time from the click on 筛选 to the log line "找到地址共..."
# (list filled, input rewritten), and the window's peak memory (VmHWM) once
# the paste is in and once 筛选 is done. Prints each run, then the medians.
# Not part of the test suite; run it on a Release build.
#
# Usage: bench/window_fill.sh [BUILD_DIR] [LINK_COUNT] [RUNS]
# Runs itself under a private X server when none is set.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
count=${2:-100000}
runs=${3:-3}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$build" "$count" "$runs"
fi
LINKMILL=$build/bin/linkmill
SEND_WINDOW_CLOSE=$build/tests/send_window_close
source "$root/tests/e2e/window_driver.sh"

paste=$(mktemp)
results=$(mktemp)
WINDOW_PID=""
trap 'rm -f "$paste" "$results"; [ -n "$WINDOW_PID" ] && kill -9 $WINDOW_PID 2>/dev/null' EXIT
"$root/tests/e2e/make_big_paste.sh" "$count" >"$paste"
echo "paste: $count links, $(wc -c <"$paste") bytes UTF-8, $(iconv -f utf-8 -t cp936 "$paste" | wc -c) bytes GBK"

# The window's peak resident size so far, in MB.
peak_mb() {
  awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' /proc/$WINDOW_PID/status
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-4s %12s %16s %16s\n' run "筛选 s" "peak pasted MB" "peak filtered MB"
for run in $(seq "$runs"); do
  start_window
  idle=$(peak_mb)
  set_clipboard <"$paste"
  paste_into_input
  read_box log >/dev/null  # served only once the paste is in the box
  # The box goes on laying out a big paste for a moment after taking it; the
  # figure below is the filter's, from a window at rest.
  sleep 1
  pasted=$(peak_mb)

  # The log is read as often as the window can copy it, so that the figure
  # is the window's time and not the polling's: one xdotool call clicks the
  # log and copies it, and the clipboard is not emptied first, since only a
  # copy made after the last line was written can hold it.
  filter_button=$(control_middle filter)
  log_box=$(control_middle log)
  start=$(date +%s.%N)
  xdotool mousemove $filter_button click 1
  found=no
  for _ in $(seq 3000); do
    xdotool mousemove $log_box click 1 key --clearmodifiers ctrl+a ctrl+c
    if [[ "$(clipboard)" == *"找到地址共${count}条......"* ]]; then
      found=yes
      break
    fi
  done
  end=$(date +%s.%N)
  [ "$found" = yes ] || fail "run $run: the log never showed 找到地址共${count}条......"
  seconds=$(echo "$end - $start" | bc)
  filtered=$(peak_mb)
  close_window 5
  WINDOW_PID=""
  printf '%-4s %12.3f %16s %16s   (idle %s MB, exit status %s)\n' "$run" "$seconds" "$pasted" \
    "$filtered" "$idle" "$WINDOW_STATUS"
  echo "$seconds $pasted $filtered" >>"$results"
done
printf '%-4s %12.3f %16s %16s\n' median "$(cut -d' ' -f1 "$results" | median)" \
  "$(cut -d' ' -f2 "$results" | median)" "$(cut -d' ' -f3 "$results" | median)"
echo "(筛选: click to the last log line, the log read back as fast as the window copies it)"
