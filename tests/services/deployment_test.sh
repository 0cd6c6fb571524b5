#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The documented set-up, for real: a PostgreSQL primary and a streaming
# replica made with pg_basebackup -R, two linkmill-services instances on both,
# and nginx and HAProxy run with the very files of docs/examples/ (only their
# addresses changed). It stops the primary, then hangs the replica (SIGSTOP:
# its connections stay open, nothing answers), then brings both back, and
# checks what a client sees through each proxy at every step: the right answer
# or 503 with Retry-After, never another status, never a wrong answer, and
# never an answer later than curl's bound. It prints the table of what clients
# saw.
#
#   deployment_test.sh BUILD_DIR EXAMPLES_DIR
set -euo pipefail

build=$1
examples=$2
program=$build/bin/linkmill-services
skip() {
  echo "SKIP: $*"
  exit 77
}
for tool in nginx haproxy curl python3; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || skip "no $tool (scripts/install-deps --test)"
done
PATH=$PATH:/usr/sbin
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pg_bin" ] || skip "no PostgreSQL server (scripts/install-deps --test)"

work=$(mktemp -d "${TMPDIR:-/tmp}/linkmill-deploy-XXXXXX")
chmod 755 "$work"
# initdb refuses root: the servers then run as postgres, in folders of its own.
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || skip "running as root, and there is no user postgres"
  as_pg=(runuser -u postgres --)
fi
mkdir -p "$work/pg" "$work/nginx"
[ ${#as_pg[@]} -eq 0 ] || chown postgres "$work/pg"

pids=()
cleanup() {
  set +e
  [ -f "$work/pg/replica/postmaster.pid" ] && pkill -CONT -P "$(head -n 1 "$work/pg/replica/postmaster.pid")" 2>/dev/null
  [ -f "$work/pg/replica/postmaster.pid" ] && kill -CONT "$(head -n 1 "$work/pg/replica/postmaster.pid")" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  for data in primary replica; do
    [ -d "$work/pg/$data" ] && "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/$data" -m immediate -s stop >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT

free_ports() {
  python3 -c '
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); held.append(s); print(s.getsockname()[1])' "$1"
}
read -r primary_port replica_port nginx_port haproxy_port < <(free_ports 4 | tr '\n' ' '; echo)

pg_settings="-c listen_addresses=127.0.0.1 -k $work/pg -c fsync=off -c full_page_writes=off -c shared_buffers=16MB"
"${as_pg[@]}" "$pg_bin/initdb" -D "$work/pg/primary" -U linkmill --auth=trust --no-sync -E UTF8 --locale=C >/dev/null
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/primary" -l "$work/pg/primary.log" -w -s \
  -o "$pg_settings -p $primary_port" start
"${as_pg[@]}" "$pg_bin/psql" -q -h "$work/pg" -p "$primary_port" -U linkmill -d postgres \
  -c "CREATE DATABASE linkmill"
# The replica: a base backup with its standby settings written (-R), then
# started on a port of its own; it follows the primary from then on.
"${as_pg[@]}" "$pg_bin/pg_basebackup" -h "$work/pg" -p "$primary_port" -U linkmill \
  -D "$work/pg/replica" -R -X stream
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/replica" -l "$work/pg/replica.log" -w -s \
  -o "$pg_settings -p $replica_port" start

primary="postgresql://linkmill@/linkmill?host=$work/pg&port=$primary_port"
replica="postgresql://linkmill@/linkmill?host=$work/pg&port=$replica_port"
hash=016E2D91F30162F17D6AE5B19F19F09C
ed2k=0123456789ABCDEF0123456789ABCDEF
printf 'bdhd\t%s\t%s\n' "$hash" "$ed2k" >"$work/m.tsv"
"$program" import --db "$primary" "$work/m.tsv" >/dev/null
# The import reaches the replica by streaming.
for _ in $(seq 100); do
  "$program" export --db "$replica" 2>/dev/null | grep -q "$ed2k" && break
  sleep 0.1
done
"$program" export --db "$replica" | grep -q "$ed2k" || { echo "the replica never got the import"; exit 1; }

instance_ports=()
for i in 1 2; do
  "$program" --listen 127.0.0.1:0 --quiet --db-timeout 1 --max-per-address 4096 \
    --db "$primary" --db-replica "$replica" >"$work/instance$i.out" 2>"$work/instance$i.err" &
  pids+=($!)
  for _ in $(seq 100); do grep -q "^listening on" "$work/instance$i.out" && break; sleep 0.1; done
  instance_ports+=("$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/instance$i.out")")
  [ -n "${instance_ports[-1]}" ] || { echo "instance $i did not start"; cat "$work/instance$i.err"; exit 1; }
done

addresses() {
  sed -e "s/127\.0\.0\.1:8921/127.0.0.1:${instance_ports[0]}/" \
    -e "s/127\.0\.0\.1:8922/127.0.0.1:${instance_ports[1]}/" -e "s/127\.0\.0\.1:8920/127.0.0.1:$1/" "$2"
}
addresses "$nginx_port" "$examples/nginx.conf" >"$work/nginx.conf"
addresses "$haproxy_port" "$examples/haproxy.cfg" >"$work/haproxy.cfg"
nginx -p "$work/nginx" -c "$work/nginx.conf" -g "pid $work/nginx.pid; daemon off;" 2>"$work/nginx.err" &
pids+=($!)
haproxy -db -f "$work/haproxy.cfg" >"$work/haproxy.out" 2>&1 &
pids+=($!)

# One lookup through a proxy: "answer", "503" (with Retry-After), or what
# else came, which fails the test. curl gives up after 8 s: longer than an
# instance takes to give up on both databases (--db-timeout 1 each).
ask() {
  local head
  head=$(curl -s --noproxy '*' -m 8 -D - -o "$work/body" "http://127.0.0.1:$1/f2e?ID=$hash" | tr -d '\r') || true
  local status
  status=$(printf '%s\n' "$head" | sed -n '1s/^HTTP\/[0-9.]* \([0-9]*\).*/\1/p')
  if [ "$status" = 200 ] && [ "$(cat "$work/body")" = "$ed2k" ]; then
    echo answer
  elif [ "$status" = 503 ] && printf '%s\n' "$head" | grep -qi '^retry-after: 1$'; then
    echo 503
  else
    echo "bad(${status:-none})"
  fi
}

failed=0
table=()
# Asks each proxy a few times; every answer must be one of the allowed kinds.
phase() {
  local name=$1 allowed=$2
  for proxy in nginx haproxy; do
    local port=$nginx_port
    [ "$proxy" = haproxy ] && port=$haproxy_port
    local answers=0 unavailable=0 bad=0 start=$SECONDS
    for _ in $(seq 10); do
      local got
      got=$(ask "$port")
      case "$got" in
        answer) answers=$((answers + 1)) ;;
        503) unavailable=$((unavailable + 1)) ;;
        *) bad=$((bad + 1)) ;;
      esac
      if [[ " $allowed " != *" $got "* ]]; then
        echo "FAIL: $name, $proxy: $got"
        failed=1
      fi
    done
    table+=("$(printf '%-34s %-8s %7d %5d %5d %5ds' "$name" "$proxy" "$answers" "$unavailable" "$bad" $((SECONDS - start)))")
  done
}
# Waits until each proxy gives the answer again; how long it took.
recovery() {
  local name=$1
  for proxy in nginx haproxy; do
    local port=$nginx_port
    [ "$proxy" = haproxy ] && port=$haproxy_port
    local start=$SECONDS got=
    while [ $((SECONDS - start)) -lt 60 ]; do
      got=$(ask "$port")
      [ "$got" = answer ] && break
      case "$got" in 503) ;; *) echo "FAIL: $name, $proxy: $got"; failed=1 ;; esac
      sleep 0.2
    done
    [ "$got" = answer ] || { echo "FAIL: $name, $proxy: no answer within 60 s"; failed=1; }
    table+=("$(printf '%-34s %-8s answers again after %ds' "$name" "$proxy" $((SECONDS - start)))")
  done
}

sleep 2  # HAProxy's first health checks
phase "all up" "answer"
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/primary" -m fast -w -s stop
phase "primary stopped" "answer"
replica_pid=$(head -n 1 "$work/pg/replica/postmaster.pid")
kill -STOP "$replica_pid"
pkill -STOP -P "$replica_pid"
phase "primary stopped, replica hung" "503"
pkill -CONT -P "$replica_pid"
kill -CONT "$replica_pid"
recovery "replica back"
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/primary" -l "$work/pg/primary.log" -w -s \
  -o "$pg_settings -p $primary_port" start
phase "both back" "answer"

printf '%-34s %-8s %7s %5s %5s %6s\n' "what was stopped" "proxy" "answers" "503" "other" "took"
printf '%s\n' "${table[@]}"
if [ "$failed" -ne 0 ]; then
  for f in "$work"/instance*.err "$work/nginx.err" "$work/haproxy.out"; do
    echo "== $f"
    tail -n 20 "$f"
  done
fi
exit "$failed"
