#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 转换 in the real window with nothing listening at its service host, the
# user's own socket, and services not to be started there: the sample's 40
# rows all fail, and the log says so, and why, right after the end line.
# Usage (under xvfb-run): convert_unreachable.sh LINKMILL SEND_WINDOW_CLOSE
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
source "$(dirname "$0")/window_driver.sh"

# An account of its own, with a runtime folder where nothing listens.
account=$(mktemp -d)
export HOME=$account/home XDG_CONFIG_HOME=$account/config XDG_RUNTIME_DIR=$account/run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset LINKMILL_HASH_LOOKUP_HOST LINKMILL_LINK_QUERY_HOST
HOST=unix:$XDG_RUNTIME_DIR/linkmill/services.sock

start_window --no-start-services
trap 'kill -9 $WINDOW_PID 2>/dev/null; rm -rf "$account"' EXIT

click_control filter
wait_for_log "找到地址共40条......"
click_control convert
want="转换失败40条：无法连接 $HOST......"
wait_for_log "$want"

# The log's last three lines: the end line, the failure line, the count.
mapfile -t lines < <(read_box log | tr -d '\r')
count=${#lines[@]}
[ "$count" -ge 3 ] || fail "the log holds $count lines"
[[ "${lines[count - 3]}" == *"]==>转换完毕!!......" ]] ||
  fail "the line before the failure line is \"${lines[count - 3]}\""
[[ "${lines[count - 2]}" == *"]==>$want" ]] || fail "the failure line is \"${lines[count - 2]}\""
[[ "${lines[count - 1]}" == *"]==>转换成功0条，失败40条......" ]] ||
  fail "the last line is \"${lines[count - 1]}\""

# Every row failed: 复制 has nothing to copy, says so, and leaves the
# clipboard as it was.
printf 'kept' | set_clipboard
click_control copy
dismiss_message_box "未复制"
kept=$(clipboard)
[ "$kept" == "kept" ] || fail "复制 with nothing to copy left $(printf '%q' "$kept") on the clipboard"

close_window
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS"
echo "PASS"
