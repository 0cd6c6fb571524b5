#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Load figures of linkmill-services, measured with wrk against the demo data:
#   1. lookups per second over 64 kept-alive connections;
#   2. lookups per second with a new connection per request ("Connection: close");
#   3. the server's resident memory after 1 000, 1 000 000 and 2 000 000 requests.
# With --db URI, instead: lookups per second over 64 kept-alive connections
# from an SQLite store, from one server on the PostgreSQL database URI names
# and from two servers on it at once (32 connections each), in the same run.
# The demo mappings are imported into that database first.
# The requests rotate over a known bdhd hash, a known qvod link (escaped as the
# client escapes it), an unknown hash and a malformed one. Each store is also
# asked in bulk, the same keys 250 to a request, and its keys per second set
# beside the lookups per second.
# Usage: bench/services_load.sh [--db URI] [BUILD_DIR] [SECONDS]   (defaults: build, 10)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
postgres=
if [ "${1:-}" = --db ]; then
  postgres=$2
  shift 2
fi
build=${1:-$root/build}
seconds=${2:-10}
program=$build/bin/linkmill-services
command -v wrk >/dev/null || { echo "services_load: wrk is missing (scripts/install-deps --test)" >&2; exit 1; }
[ -x "$program" ] || { echo "services_load: build $program first" >&2; exit 1; }

work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a server on the store $1, its address in $address and its id in $server.
start_server() {
  local out=$work/address.${#servers[@]}
  "$program" --listen 127.0.0.1:0 --quiet --db "$1" >"$out" &
  server=$!
  servers+=("$server")
  for _ in $(seq 50); do grep -q listening "$out" 2>/dev/null && break; sleep 0.1; done
  address=$(sed -n 's/^listening on //p' "$out")
  [ -n "$address" ] || { echo "services_load: the server did not start" >&2; exit 1; }
}
stop_servers() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  servers=()
}

"$program" import --db "$work/m.db" "$root/data/demo-mappings.tsv" >/dev/null
start_server "$work/m.db"

cat >"$work/lookups.lua" <<'LUA'
local paths = {
  "/f2e?ID=016E2D91F30162F17D6AE5B19F19F09C",
  "/queryfid?type=str&url=qvod://161941792%7CEB2F5E6BE05074D8D2229C9B778D1CFA618E4421%7CVelmora-01.rmvb",
  "/f2e?ID=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
  "/f2e?ID=%27%20OR%201=1--",
}
local i = 0
local limit = tonumber(os.getenv("LOOKUP_LIMIT") or "0")
local done = 0
request = function()
  i = i + 1
  return wrk.format("GET", paths[i % #paths + 1])
end
response = function()
  done = done + 1
  if limit > 0 and done >= limit then wrk.thread:stop() end
end
LUA

# The same keys in bulk: three /f2e bodies (known, unknown and malformed hashes
# in turn) to one /queryfid body, 250 keys each.
cat >"$work/bulk.lua" <<'LUA'
local keys = 250
local f2e, query = {}, {}
local hashes = {"016E2D91F30162F17D6AE5B19F19F09C", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "%27%20OR%201=1--"}
for k = 1, keys do
  f2e[k] = hashes[k % #hashes + 1]
  query[k] = "qvod://161941792%7CEB2F5E6BE05074D8D2229C9B778D1CFA618E4421%7CVelmora-01.rmvb"
end
local bodies = {table.concat(f2e, "\n") .. "\n", table.concat(query, "\n") .. "\n"}
local i = 0
request = function()
  i = i + 1
  if i % 4 == 0 then return wrk.format("POST", "/queryfid", nil, bodies[2]) end
  return wrk.format("POST", "/f2e", nil, bodies[1])
end
LUA
# Keys per second of a bulk run, from its requests per second.
bulk_keys() {
  wrk -t2 -c"$1" -d"${seconds}s" -s "$work/bulk.lua" "http://$2" >"$work/bulk"
  figures <"$work/bulk"
  echo "  keys/sec in bulk: $(rate <"$work/bulk" | awk '{ printf "%.0f", $1 * 250 }')"
}

rss() { awk '/^VmRSS/ { print $2 " kB" }' "/proc/$server/status"; }
# The figures of a wrk run: latency, count, errors, rate.
figures() { grep -E 'Requests/sec|requests in|Socket errors|Non-2xx|Latency|  (50|99)%' || true; }
rate() { awk '/Requests\/sec/ { print $2 }'; }

echo "linkmill-services at $address; $(nproc) cores; wrk $(wrk --version 2>&1 | head -1 | awk '{print $2}')"
if [ -n "$postgres" ]; then
  echo "== SQLite, one server: wrk -t2 -c64 -d${seconds}s"
  wrk -t2 -c64 -d"${seconds}s" -s "$work/lookups.lua" "http://$address" | figures
  echo "== SQLite, one server, in bulk: wrk -t2 -c8 -d${seconds}s"
  bulk_keys 8 "$address"
  stop_servers
  "$program" import --db "$postgres" "$root/data/demo-mappings.tsv" >/dev/null
  start_server "$postgres"
  first=$address
  echo "== PostgreSQL, one server: wrk -t2 -c64 -d${seconds}s"
  wrk -t2 -c64 -d"${seconds}s" -s "$work/lookups.lua" "http://$first" | figures
  echo "== PostgreSQL, one server, in bulk: wrk -t2 -c8 -d${seconds}s"
  bulk_keys 8 "$first"
  start_server "$postgres"
  echo "== PostgreSQL, two servers at once: wrk -t1 -c32 -d${seconds}s on each"
  wrk -t1 -c32 -d"${seconds}s" -s "$work/lookups.lua" "http://$first" >"$work/first" &
  other=$!
  wrk -t1 -c32 -d"${seconds}s" -s "$work/lookups.lua" "http://$address" >"$work/second"
  wait "$other"
  figures <"$work/first" | sed 's/^/  first: /'
  figures <"$work/second" | sed 's/^/  second: /'
  echo "  together: $(cat "$work/first" "$work/second" | rate | awk '{ s += $1 } END { printf "%.0f", s }') requests/sec"
  exit 0
fi
echo "== kept-alive connections: wrk -t2 -c64 -d${seconds}s"
wrk -t2 -c64 -d"${seconds}s" --latency -s "$work/lookups.lua" "http://$address" | figures
echo "== in bulk: wrk -t2 -c8 -d${seconds}s"
bulk_keys 8 "$address"
echo "== a new connection per request: wrk -t2 -c64 -d${seconds}s -H 'Connection: close'"
wrk -t2 -c64 -d"${seconds}s" -H "Connection: close" -s "$work/lookups.lua" "http://$address" | figures

# Memory: a fresh server, then 1 000 requests over the same 64 connections as
# the rest, then runs of wrk until the count passes each goal. wrk sleeps out
# its -d even after the Lua limit stops it.
stop_servers
start_server "$work/m.db"
count() { awk '/requests in/ { print $1 }'; }
echo "== memory (VmRSS of the server)"
echo "   at start: $(rss)"
total=$(LOOKUP_LIMIT=500 wrk -t2 -c64 -d2s -s "$work/lookups.lua" "http://$address" | count)
echo "   after $total requests: $(rss)"
# A second million shows whether what the first added was warm-up (thread
# stacks, malloc arenas, SQLite caches) or growth.
for goal in 1000000 2000000; do
  while [ "$total" -lt "$goal" ]; do
    n=$(wrk -t2 -c64 -d10s -s "$work/lookups.lua" "http://$address" | count)
    total=$((total + n))
  done
  echo "   after $total requests: $(rss)"
done
