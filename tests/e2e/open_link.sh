#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A bdhd link clicked in a browser: the desktop file's command line, with the
# link as the browser escapes it, opens the window with the link filtered;
# the window's class is the one the desktop file names; the service host of
# the command line is the one 转换 asks; a bad host in the environment is
# reported on standard error and passed over.
# Usage (under xvfb-run): open_link.sh LINKMILL SEND_WINDOW_CLOSE DESKTOP_FILE_TEMPLATE
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
DESKTOP=$3
source "$(dirname "$0")/window_driver.sh"

# A host where nothing listens, and no services are started, so that 转换
# fails and names it.
HOST=127.0.0.1:9
if (exec 3<>"/dev/tcp/${HOST%:*}/${HOST##*:}") 2>/dev/null; then
  fail "something listens at $HOST; this test needs nothing there"
fi

work=$(mktemp -d)
cleanup() {
  kill -9 "${WINDOW_PID:-}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

field() { sed -n "s/^$1=//p" "$DESKTOP"; }
[[ "$(field MimeType)" == *"x-scheme-handler/bdhd;"* ]] || fail "the desktop file takes no bdhd links"
[[ "$(field MimeType)" == *"x-scheme-handler/qvod;"* ]] || fail "the desktop file takes no qvod links"
read -r -a command <<<"$(field Exec)"
[ "${command[0]}" == linkmill ] && [ "${command[*]:1}" == "%u" ] ||
  fail "the desktop file runs \"${command[*]}\", want \"linkmill %u\""

link='bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|Velmora01.rmvb'
escaped=${link//|/%7C}
# No settings of the user's own; the environment's link-query host is malformed.
XDG_CONFIG_HOME=$work LINKMILL_LINK_QUERY_HOST='bad host' \
  start_window --hash-lookup-host="$HOST" --no-start-services "$escaped" 2>"$work/stderr"
wait_for_log "找到地址共1条......"
input=$(read_box input; echo .)
[ "${input%.}" == "$link"$'\n' ] || fail "the input box holds $(printf '%q' "${input%.}")"
grep -q '^linkmill: LINKMILL_LINK_QUERY_HOST: ' "$work/stderr" ||
  fail "no warning about the environment's host; stderr: $(cat "$work/stderr")"

# Docks pair the window with its launcher by its class.
class=$(field StartupWMClass)
[ -n "$class" ] || fail "the desktop file names no StartupWMClass"
xdotool search --class "^$class\$" | grep -qx "$WINDOW_ID" ||
  fail "the window's class is not \"$class\""

click_control convert
wait_for_log "转换失败1条：无法连接 $HOST......"

close_window
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS"
trap - EXIT
rm -rf "$work"
echo "PASS"
