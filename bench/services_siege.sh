#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# linkmill-services under siege: DRIPPERS clients each send a request one byte
# every 4 s, and IDLE more hold connections open without a word; each opens a
# new connection whenever the server closes its own. Meanwhile a probe client
# asks a lookup every 20 ms on a new connection and checks the answer. Then the
# server gets SIGTERM with the siege still on.
#   Figures: the probe's answers, lost ones (no right answer within 5 s),
#   latency p50/p99/max; the server's memory; how long SIGTERM took to end it.
# The attackers come from 127.0.0.2 and up, at most 100 from one address, so
# the cap per address is not what keeps them out.
# Usage: bench/services_siege.sh [BUILD_DIR] [SECONDS] [DRIPPERS] [IDLE]
#   (defaults: build, 60, 1000, 10000; needs about DRIPPERS + IDLE + 100 open
#    files, which the script asks of the hard limit)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-60}
drippers=${3:-1000}
idle=${4:-10000}
program=$build/bin/linkmill-services
[ -x "$program" ] || { echo "services_siege: build $program first" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"
[ "$(ulimit -n)" -gt $((drippers + idle + 100)) ] ||
  { echo "services_siege: the open-file limit $(ulimit -n) is too low" >&2; exit 1; }

work=$(mktemp -d)
server=
attack=
cleanup() {
  for pid in $attack $server; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$program" import --db "$work/m.db" "$root/data/demo-mappings.tsv" >/dev/null
"$program" --listen 127.0.0.1:0 --quiet --db "$work/m.db" >"$work/address" &
server=$!
for _ in $(seq 50); do grep -q listening "$work/address" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127.0.0.1://p' "$work/address")
[ -n "$port" ] || { echo "services_siege: the server did not start" >&2; exit 1; }

cat >"$work/attack.py" <<'PY'
import asyncio, sys
port, drippers, idle, ready = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
request = b"GET /f2e?ID=" + b"A" * 16000 + b" HTTP/1.1\r\nHost: x\r\n\r\n"

def source(n):  # 127.0.0.2 and up, 100 connections an address
    return ("127.0.%d.%d" % divmod(n // 100 + 2, 256), 0)

async def connect(n):
    while True:
        try:
            return await asyncio.open_connection("127.0.0.1", port, local_addr=source(n))
        except OSError:
            await asyncio.sleep(0.5)

async def drip(n, opened):
    first = True
    while True:
        reader, writer = await connect(n)
        if first:
            opened.release()
            first = False
        try:
            for i in range(len(request)):
                writer.write(request[i:i + 1])
                await writer.drain()
                if await closed(reader, 4):
                    break
        except OSError:
            pass
        writer.close()

async def hold(n, opened):
    first = True
    while True:
        reader, writer = await connect(n)
        if first:
            opened.release()
            first = False
        while not await closed(reader, 3600):
            pass
        writer.close()

async def closed(reader, seconds):
    try:
        return await asyncio.wait_for(reader.read(65536), seconds) == b""
    except asyncio.TimeoutError:
        return False
    except OSError:
        return True

async def main():
    opened = asyncio.Semaphore(0)
    tasks = [asyncio.create_task(drip(n, opened)) for n in range(drippers)]
    for n in range(drippers, drippers + idle):
        tasks.append(asyncio.create_task(hold(n, opened)))
        if n % 200 == 0:
            await asyncio.sleep(0.05)  # within the listen backlog
    for _ in range(drippers + idle):
        await opened.acquire()
    open(ready, "w").write("ready\n")
    await asyncio.gather(*tasks)

asyncio.run(main())
PY

cat >"$work/probe.py" <<'PY'
import socket, sys, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
asks = [
    (b"/f2e?ID=016E2D91F30162F17D6AE5B19F19F09C", b"87FA6B4C398E64ED79335F5C798BA97D"),
    (b"/queryfid?type=str&url=qvod://161941792%7CEB2F5E6BE05074D8D2229C9B778D1CFA618E4421%7CVelmora-01.rmvb",
     b"bdhd://161941792|B24296120D8D37F598330E25B17ADE34|Velmora-01.rmvb"),
]
times, lost, i = [], 0, 0
end = time.monotonic() + seconds
while time.monotonic() < end:
    path, want = asks[i % 2]
    i += 1
    start = time.monotonic()
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nUser-Agent: HTTPREAD\r\nConnection: close\r\n\r\n")
        answer = b""
        while True:
            piece = s.recv(4096)
            if not piece:
                break
            answer += piece
        s.close()
        if answer.startswith(b"HTTP/1.1 200") and answer.endswith(b"\r\n\r\n" + want):
            times.append(time.monotonic() - start)
        else:
            lost += 1
    except OSError:
        lost += 1
    time.sleep(max(0, 0.02 - (time.monotonic() - start)))
times.sort()
pick = lambda q: times[min(len(times) - 1, int(q * len(times)))] * 1000 if times else float("nan")
print("probe: %d asked, %d answered, %d lost; latency p50 %.2f ms, p99 %.2f ms, max %.2f ms"
      % (i, len(times), lost, pick(0.5), pick(0.99), times[-1] * 1000 if times else float("nan")))
PY

echo "services_siege: $drippers drippers and $idle idle connections, probing for $seconds s; $(nproc) cores"
python3 "$work/attack.py" "$port" "$drippers" "$idle" "$work/ready" &
attack=$!
for _ in $(seq 1200); do [ -s "$work/ready" ] && break; sleep 0.1; done
[ -s "$work/ready" ] || { echo "services_siege: the attackers did not get their connections" >&2; exit 1; }
echo "attackers connected; server: $(awk '/^VmRSS/ { print $2 " kB" }' "/proc/$server/status"), $(ls "/proc/$server/fd" | wc -l) descriptors"
python3 "$work/probe.py" "$port" "$seconds"
echo "server after the probe: $(awk '/^VmRSS/ { print $2 " kB" }' "/proc/$server/status"), $(ls "/proc/$server/fd" | wc -l) descriptors"

start=$(date +%s%N)
kill -TERM "$server"
status=0
wait "$server" || status=$?
server=
echo "SIGTERM to exit: $(( ($(date +%s%N) - start) / 1000000 )) ms, exit status $status"
