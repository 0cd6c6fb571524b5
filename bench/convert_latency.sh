#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long linkmill-cli convert takes when every lookup costs a round trip of
# D ms, for ROWS qvod rows and ROWS bdhd rows at --parallel 1, 4, 8 and 16, with
# the peak of the services' open connections and the CPU time they spent.
# linkmill-services runs on a store holding every link; a small proxy in front
# of it holds each request D ms before passing it on, as a distant server would.
# With GET_ONLY=1 the proxy answers every bulk request (POST) 405, as services
# that know only GET lookups would; PARALLEL="1 8" picks the settings to run.
# Usage: bench/convert_latency.sh [BUILD_DIR] [D_MS] [ROWS]   (defaults: build, 50, 1000)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
delay_ms=${2:-50}
rows=${3:-1000}
services=$build/bin/linkmill-services
cli=$build/bin/linkmill-cli
for program in "$services" "$cli"; do
  [ -x "$program" ] || { echo "convert_latency: build $program first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The mappings and the two inputs: ROWS bdhd links, ROWS qvod links whose
# bdhd links the store also maps.
python3 - "$work" "$rows" <<'PY'
import random, sys
work, rows = sys.argv[1], int(sys.argv[2])
rng = random.Random(17)
hex_ = lambda n: "".join(rng.choice("0123456789ABCDEF") for _ in range(n))
with open(f"{work}/m.tsv", "w") as tsv, open(f"{work}/bdhd.txt", "w") as bdhd, \
     open(f"{work}/qvod.txt", "w") as qvod:
    for i in range(rows):
        h = hex_(32)
        tsv.write(f"bdhd\t{h}\t{hex_(32)}\n")
        bdhd.write(f"bdhd://{1000 + i}|{h}|b{i}.rmvb\n")
        q, h2 = hex_(40), hex_(32)
        tsv.write(f"bdhd\t{h2}\t{hex_(32)}\n")
        tsv.write(f"qvod\t{q}\tbdhd://{2000 + i}|{h2}|q{i}.rmvb\n")
        qvod.write(f"qvod://{2000 + i}|{q}|q{i}.rmvb|\n")
PY
"$services" import --db "$work/m.db" "$work/m.tsv" >/dev/null
"$services" --listen 127.0.0.1:0 --quiet --db "$work/m.db" >"$work/address" &
pids+=($!)
service_pid=$!
for _ in $(seq 50); do [ -s "$work/address" ] && break; sleep 0.1; done
upstream=$(sed -n 's/^listening on //p' "$work/address")
[ -n "$upstream" ] || { echo "convert_latency: the services did not start" >&2; exit 1; }

# The proxy: each request waits D ms, then goes on over a connection of its
# own to the services; answers come back at once.
python3 - "$upstream" "$delay_ms" "${GET_ONLY:-0}" >"$work/proxy" <<'PY' &
import asyncio, sys
host, port = sys.argv[1].rsplit(":", 1)
delay = int(sys.argv[2]) / 1000
get_only = sys.argv[3] == "1"
REFUSED = b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"

async def pump(reader, writer, wait, client=None):
    try:
        while data := await reader.read(65536):
            if get_only and client is not None and data.startswith(b"POST "):
                await asyncio.sleep(delay)
                client.write(REFUSED)
                await client.drain()
                client.close()
                break
            if wait:
                await asyncio.sleep(delay)
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.close()

async def serve(client_reader, client_writer):
    server_reader, server_writer = await asyncio.open_connection(host, int(port))
    await asyncio.gather(pump(client_reader, server_writer, True, client_writer),
                         pump(server_reader, client_writer, False))

async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0, backlog=512)
    print(f"127.0.0.1:{server.sockets[0].getsockname()[1]}", flush=True)
    await server.serve_forever()

asyncio.run(main())
PY
pids+=($!)
for _ in $(seq 50); do [ -s "$work/proxy" ] && break; sleep 0.1; done
proxy=$(cat "$work/proxy")
service_port=${upstream##*:}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$service_pid/stat"; }
established() { ss -Htn state established "( sport = :$service_port )" | wc -l; }

printf 'D = %s ms, %s rows each%s\n' "$delay_ms" "$rows" "$([ "${GET_ONLY:-0}" = 1 ] && echo ', GET only')"
printf '%-5s %9s %10s %14s %18s\n' kind parallel seconds "peak conns" "services CPU s"
for kind in qvod bdhd; do
  for parallel in ${PARALLEL:-1 4 8 16}; do
    before=$(cpu_ticks)
    echo 0 >"$work/peak"
    ( peak=0; while :; do n=$(established); [ "$n" -gt "$peak" ] && { peak=$n; echo "$peak" >"$work/peak"; }; sleep 0.02; done ) &
    sampler=$!
    start=$(date +%s.%N)
    "$cli" convert --quiet --no-start-services --parallel "$parallel" \
      --hash-lookup-host "$proxy" --link-query-host "$proxy" "$work/$kind.txt" >"$work/out" || true
    end=$(date +%s.%N)
    kill "$sampler"; wait "$sampler" 2>/dev/null || true
    after=$(cpu_ticks)
    converted=$(grep -c '^ed2k://' "$work/out" || true)
    [ "$converted" -eq "$rows" ] || echo "convert_latency: only $converted of $rows converted" >&2
    printf '%-5s %9s %10.2f %14s %18.2f\n' "$kind" "$parallel" "$(echo "$end - $start" | bc)" \
      "$(cat "$work/peak")" "$(echo "($after - $before) / $(getconf CLK_TCK)" | bc -l)"
  done
done
