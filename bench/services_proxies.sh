#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lookups per second through the proxies of docs/examples/, measured with wrk
# over 64 kept-alive connections on one known bdhd hash: one instance asked
# directly, then nginx and HAProxy, each in front of one instance and of two.
# The instances share one SQLite store of the demo mappings, so the figures
# are the proxies' and the instances', not a database server's.
# Usage: bench/services_proxies.sh [BUILD_DIR] [SECONDS]   (defaults: build, 10)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
program=$build/bin/linkmill-services
PATH=$PATH:/usr/sbin
for tool in wrk nginx haproxy python3; do
  command -v "$tool" >/dev/null || { echo "services_proxies: $tool is missing (scripts/install-deps --test)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "services_proxies: build $program first" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

read -r nginx_port haproxy_port < <(python3 -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))')

"$program" import --db "$work/m.db" "$root/data/demo-mappings.tsv" >/dev/null
ports=()
for i in 1 2; do
  "$program" --listen 127.0.0.1:0 --quiet --max-per-address 4096 --db "$work/m.db" >"$work/instance$i" &
  pids+=($!)
  for _ in $(seq 50); do grep -q listening "$work/instance$i" && break; sleep 0.1; done
  ports+=("$(sed -n 's/^listening on 127.0.0.1://p' "$work/instance$i")")
done

lookup=/f2e?ID=016E2D91F30162F17D6AE5B19F19F09C
rate() {
  wrk -t2 -c64 -d"${seconds}s" "http://127.0.0.1:$1$lookup" | sed -n 's/^Requests\/sec: *//p'
}

# A proxy's file with the addresses of this run; with "one", the second
# instance's line left out.
configure() {
  local file=$1 port=$2 instances=$3
  sed -e "s/127\.0\.0\.1:8921/127.0.0.1:${ports[0]}/" -e "s/127\.0\.0\.1:8920/127.0.0.1:$port/" \
    -e "$([ "$instances" = one ] && echo '/127\.0\.0\.1:8922/d' || echo "s/127\.0\.0\.1:8922/127.0.0.1:${ports[1]}/")" \
    "$root/docs/examples/$file"
}

printf '%-28s %12s\n' "path of a lookup" "lookups/s"
printf '%-28s %12s\n' "one instance, directly" "$(rate "${ports[0]}")"
for instances in one two; do
  configure nginx.conf "$nginx_port" "$instances" >"$work/nginx.conf"
  mkdir -p "$work/nginx"
  nginx -p "$work/nginx" -c "$work/nginx.conf" -g "pid $work/nginx.pid; daemon off;" 2>/dev/null &
  proxy=$!
  sleep 1
  printf '%-28s %12s\n' "nginx, $instances instance(s)" "$(rate "$nginx_port")"
  kill "$proxy"
  wait "$proxy" 2>/dev/null || true

  configure haproxy.cfg "$haproxy_port" "$instances" >"$work/haproxy.cfg"
  haproxy -db -f "$work/haproxy.cfg" >/dev/null 2>&1 &
  proxy=$!
  sleep 2  # its first health checks
  printf '%-28s %12s\n' "HAProxy, $instances instance(s)" "$(rate "$haproxy_port")"
  kill "$proxy"
  wait "$proxy" 2>/dev/null || true
done
