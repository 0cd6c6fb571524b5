#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's command line where there is no display at all: help, version
# and wrong command lines are answered before the program looks for one, and
# the window itself says that it has none.
# Usage: command_line.sh LINKMILL VERSION
set -uo pipefail
LINKMILL=$1
VERSION=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run ARGS...: sets STATUS, OUT and ERR.
run() {
  "$LINKMILL" "$@" >"$work/out" 2>"$work/err"
  STATUS=$?
  OUT=$(cat "$work/out")
  ERR=$(cat "$work/err")
}

# Each case: the arguments (one line, split at blanks), the status, and a
# text standard output (status 0) or standard error (else) must hold.
while IFS='|' read -r args status holds; do
  # shellcheck disable=SC2086
  run $args
  [ "$STATUS" -eq "$status" ] || fail "linkmill $args: status $STATUS, want $status; stderr: $ERR"
  if [ "$status" -eq 0 ]; then
    [[ "$OUT" == *"$holds"* ]] || fail "linkmill $args printed \"$OUT\", want \"$holds\" in it"
    [ -z "$ERR" ] || fail "linkmill $args wrote to standard error: $ERR"
  else
    [[ "$ERR" == "linkmill: "*"$holds"* ]] || fail "linkmill $args: stderr \"$ERR\", want \"$holds\""
    [ -z "$OUT" ] || fail "linkmill $args wrote to standard output: $OUT"
  fi
done <<CASES
--help|0|Usage: linkmill [OPTION]... [TEXT|FILE|URL]
-h|0|--link-query-host HOST
--version|0|linkmill $VERSION
--hash-lookup-host=127.0.0.1:8920 --version|0|linkmill $VERSION
--bogus|2|unknown option '--bogus'
--hash-lookup-host|2|Missing value after '--hash-lookup-host'.
--link-query-host=no/host|2|'no/host' is no service host
one two|2|one argument at most
$work|2|$work: Is a directory
file://$work/missing.txt|2|$work/missing.txt: No such file or directory
|1|cannot open the window: no display could be reached (DISPLAY unset, WAYLAND_DISPLAY unset)
some-text|1|cannot open the window: no display could be reached
CASES

# A display that is named but not there.
DISPLAY=:4711 run
[ "$STATUS" -eq 1 ] || fail "linkmill on a display that is not there: status $STATUS; stderr: $ERR"
[[ "$ERR" == "linkmill: cannot open the window: no display could be reached (DISPLAY=:4711,"* ]] ||
  fail "linkmill on a display that is not there: stderr \"$ERR\""

echo "PASS"
