#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A link handed over while 转换 runs (a later start, as a click in the browser
# makes) joins the list and the conversion goes on: afterwards the list holds
# the 40 converted sample rows and the new link, still to convert, and the
# log says what arrived and how the run ended. A later start with options of
# its own says on standard error what the running window keeps.
# Usage (under xvfb-run): hand_over_while_converting.sh LINKMILL SEND_WINDOW_CLOSE SLOW_SERVICES
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
SLOW_SERVICES=$3
source "$(dirname "$0")/window_driver.sh"

work=$(mktemp -d)
cleanup() {
  kill -9 "${WINDOW_PID:-}" "${SERVICES_PID:-}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset LINKMILL_HASH_LOOKUP_HOST LINKMILL_LINK_QUERY_HOST CURL_CA_BUNDLE

# 60 requests one at a time, 100 ms each: the run lasts long enough to hand a
# link over in the middle of it.
"$SLOW_SERVICES" 100 >"$work/port" &
SERVICES_PID=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
host=127.0.0.1:$(awk '{print $2}' "$work/port")
[ "$host" != "127.0.0.1:" ] || fail "the services did not start"

start_window --no-start-services --parallel 1 --hash-lookup-host "$host" --link-query-host "$host"
click_control filter
wait_for_log "找到地址共40条......"
click_control convert

# Under way: the title counts the rows done.
for _ in $(seq 300); do
  title=$(xdotool getwindowname "$WINDOW_ID")
  [[ "$title" =~ 转换中\ ([0-9]+)/40 ]] && [ "${BASH_REMATCH[1]}" -ge 2 ] && break
  sleep 0.1
done
[[ "$title" == *转换中* ]] || fail "the title never showed the convert under way: $title"

new='bdhd://123456789|0123456789ABCDEF0123456789ABCDEF|Velmora99.rmvb'
timeout 30 "$LINKMILL" --parallel 3 "$new" 2>"$work/stderr"
status=$?
[ "$status" -eq 0 ] || fail "the later start ended with $status: $(cat "$work/stderr")"
grep -q 'keeps its parallel 1' "$work/stderr" || fail "no word of the options kept: $(cat "$work/stderr")"
grep -q -- '--new-window' "$work/stderr" || fail "no word of --new-window: $(cat "$work/stderr")"

wait_for_log "收到地址1条，新加入列表1条......"
wait_for_log "转换完毕!!......" 120
wait_for_log "转换成功40条，失败0条......"

click_control copy
dismiss_message_box "复制成功！"
copied=$(clipboard)
[ "$(grep -c '^ed2k://' <<<"$copied")" -eq 40 ] || fail "copied: $copied"
[ "$(tail -n 1 <<<"$copied")" == "$new" ] || fail "the new link is not the last row: $copied"
log=$(read_box log)
[[ "$log" == *"转换已停止"* ]] && fail "the convert was stopped: $log"

close_window
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS"
echo "PASS"
