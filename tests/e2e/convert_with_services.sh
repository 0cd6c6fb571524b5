#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole road of a first use in the real window, on a fresh account: the
# sample input, 筛选, 转换 (which starts the lookup services beside the window
# on the user's own socket, their new store filled with the demo data) and
# 复制; the clipboard must hold the 40 ed2k links the demo data gives. The
# services end by themselves once idle.
# Usage (under xvfb-run): convert_with_services.sh LINKMILL SEND_WINDOW_CLOSE DEMO_DATA
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
DEMO_DATA=$3
source "$(dirname "$0")/window_driver.sh"
# Until the services beside the window serve a Unix socket, there is nothing to start.
if ! "$(dirname "$LINKMILL")/linkmill-services" --help | grep -q 'unix:'; then
  echo "SKIP: linkmill-services does not listen on Unix sockets"
  exit 77
fi

account=$(mktemp -d)
export HOME=$account/home XDG_CONFIG_HOME=$account/config XDG_DATA_HOME=$account/data
export XDG_RUNTIME_DIR=$account/run LINKMILL_SERVICES_IDLE_EXIT=2
unset LINKMILL_HASH_LOOKUP_HOST LINKMILL_LINK_QUERY_HOST LINKMILL_START_SERVICES
mkdir -m 0700 "$XDG_RUNTIME_DIR"
socket=$XDG_RUNTIME_DIR/linkmill/services.sock
# Only looks: the services this test started end by themselves.
running() { pgrep -f -- "--listen unix:$socket" >/dev/null; }
cleanup() {
  kill -9 "${WINDOW_PID:-}" 2>/dev/null
  for _ in $(seq 300); do running || break; sleep 0.1; done
  rm -rf "$account"
}
trap cleanup EXIT

# What the demo data says the 40 sample links become, in the list's order:
# the bdhd rows first, then the qvod rows through their bdhd links.
expected_links() {
  awk -F'\t' '
    function ed2k(link,   f, name) {
      split(link, f, "|")
      name = substr(link, length(f[1]) + length(f[2]) + 3)
      return "ed2k://|file|" name "|" substr(f[1], 8) "|" ed2k_of[f[2]] "|/"
    }
    FNR == NR { if ($1 == "bdhd") ed2k_of[$2] = $3; else if ($1 == "qvod") bdhd_of[$2] = $3; next }
    /^bdhd:/ { print ed2k($0) }
    /^qvod:/ { split($0, f, "|"); qvod[++n] = bdhd_of[f[2]] }
    END { for (i = 1; i <= n; i++) print ed2k(qvod[i]) }
  ' <(grep -v '^#' "$DEMO_DATA") -
}

start_window
sample=$(read_box input)
want=$(expected_links <<<"$sample"; echo .)
[ "$(grep -c '^ed2k://' <<<"${want%.}")" -eq 40 ] || fail "the demo data does not cover the sample input"

click_control filter
wait_for_log "找到地址共40条......"
click_control convert
wait_for_log "转换完毕!!......"
click_control copy
dismiss_message_box "复制成功！"
copied=$(clipboard; echo .)
[ "${copied%.}" == "${want%.}" ] || fail "copied $(printf '%q' "${copied%.}"), want $(printf '%q' "${want%.}")"

close_window
[ "$WINDOW_STATUS" -eq 0 ] || fail "exit status $WINDOW_STATUS"
[ -s "$XDG_DATA_HOME/linkmill/mappings.db" ] || fail "the services did not use the default store"
for _ in $(seq 300); do running || break; sleep 0.1; done
running && fail "the started services still run long after their idle time"
echo "PASS"
