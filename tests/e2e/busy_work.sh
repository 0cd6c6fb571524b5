# SPDX-License-Identifier: GPL-3.0-or-later
# Work that keeps the real window busy, for the scripts that close it in the
# middle: a convert waiting on a service that never answers, a filter filling
# 100,000 rows, a page analysis in the middle of a slow download. Sourced
# after window_driver.sh.
#
# Needs STALLING_SERVER (the helper) set.

# Starts a stalling server on a free port in mode $1, in this shell so that
# cleanup can stop it; sets SERVER_PORT.
start_stalling_server() {
  local out=$work/server.$1
  "$STALLING_SERVER" 0 "$1" >"$out" &
  servers+=($!)
  for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
  SERVER_PORT=$(awk '{ print $2 }' "$out")
  [ -n "$SERVER_PORT" ] || fail "no $1 server"
}

# Makes a folder $work, removed with the window and the servers on exit;
# the big paste in it; and the servers the work waits on: the window's
# service hosts never answer (and are not started in their place), and a
# page trickles from TRICKLE_PORT.
prepare_busy_work() {
  work=$(mktemp -d)
  servers=()
  trap 'kill -9 "${WINDOW_PID:-}" "${servers[@]}" 2>/dev/null; rm -rf "$work"' EXIT
  export LINKMILL_START_SERVICES=0
  "$(dirname "${BASH_SOURCE[0]}")/make_big_paste.sh" 100000 >"$work/big"
  start_stalling_server silent
  export LINKMILL_HASH_LOOKUP_HOST=127.0.0.1:$SERVER_PORT
  export LINKMILL_LINK_QUERY_HOST=127.0.0.1:$SERVER_PORT
  start_stalling_server trickle
  TRICKLE_PORT=$SERVER_PORT
}

# Sets the started window to work of kind $1 (convert, filter or page) and
# returns once the log shows it has begun.
begin_busy_work() {
  case $1 in
    convert)
      # The sample input, converted against a service that never answers.
      click_control filter
      wait_for_log "找到地址共40条......"
      click_control convert
      wait_for_log "开始转换!!......"
      ;;
    filter)
      set_clipboard <"$work/big"
      paste_into_input
      click_control filter
      wait_for_log "正则筛选中......"
      ;;
    page)
      printf '%s' "http://127.0.0.1:$TRICKLE_PORT/page.html" | set_clipboard
      paste_into_input
      click_control filter
      wait_for_log "分析地址中......"
      ;;
  esac
}
