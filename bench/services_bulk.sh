#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Time and peak memory of a large import and of its export, measured with
# /usr/bin/time; then the same file imported again (every key updated) while
# exports run back to back and a client asks lookups on a kept-alive
# connection, counting every export or lookup that fails. The mapping file is
# written for the run: LINES lines, half bdhd
# and half qvod mappings (about 87 bytes a line, so 10 000 000 lines make
# about 870 MB), keys spread at random, links with GBK names.
# With --db URI the store is that PostgreSQL database, which should be empty
# (an existing store is imported into); its size on disk is what PostgreSQL
# counts for the two tables and their indexes.
# Usage: bench/services_bulk.sh [--db URI] [BUILD_DIR] [LINES] [WORK_DIR]
#   (defaults: build, 10000000, a fresh folder under /tmp; the file, the store
#    and its write-ahead log need about 4 times the file's size on disk)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
postgres=
if [ "${1:-}" = --db ]; then
  postgres=$2
  shift 2
  command -v psql >/dev/null || { echo "services_bulk: psql is missing (scripts/install-deps --test)" >&2; exit 1; }
fi
build=${1:-$root/build}
lines=${2:-10000000}
program=$build/bin/linkmill-services
[ -x "$program" ] || { echo "services_bulk: build $program first" >&2; exit 1; }

work=$(mktemp -d "${3:-/tmp}/services-bulk.XXXXXX")
server=
importer=
lookups=
cleanup() {
  for pid in $lookups $importer $server; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Every line is a valid mapping; the same seed gives the same file.
python3 - "$lines" >"$work/mappings.tsv" <<'PY'
import random, sys
lines = int(sys.argv[1])
rng = random.Random(13)
names = ["影片", "第一集", "中文字幕", "Velmora", "Holiday", "高清版"]
out = sys.stdout.buffer
chunk = []
for i in range(lines):
    if i % 2 == 0:
        chunk.append(b"bdhd\t%032X\t%032X\n" % (rng.getrandbits(128), rng.getrandbits(128)))
    else:
        name = (rng.choice(names) + "%02d.rmvb" % (i % 100)).encode("gbk")
        chunk.append(b"qvod\t%040X\tbdhd://%d|%032X|%s\n" % (
            rng.getrandbits(160), rng.randrange(1, 4 << 30), rng.getrandbits(128), name))
    if len(chunk) == 10000:
        out.write(b"".join(chunk))
        chunk = []
out.write(b"".join(chunk))
PY

# Runs a command with its standard output into a file and prints
# "<what>: <seconds> s, peak <kB> kB" from the figures of /usr/bin/time.
measure() {
  local what=$1 out=$2
  shift 2
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$out"
  read -r seconds peak <"$work/time"
  echo "$what: $seconds s, peak $peak kB"
}

db=${postgres:-$work/m.db}
store_size() {
  if [ -n "$postgres" ]; then
    psql "$postgres" -Atc "SELECT (pg_total_relation_size('bdhd') + pg_total_relation_size('qvod')) / 1048576"
  else
    du -m "$work/m.db" | cut -f1
  fi
}

echo "services_bulk: $lines lines, $(du -m "$work/mappings.tsv" | cut -f1) MB, $(nproc) cores"
measure import /dev/null "$program" import --db "$db" "$work/mappings.tsv"
echo "store: $(store_size) MB"
measure export "$work/exported.tsv" "$program" export --db "$db"
echo "exported: $(wc -l <"$work/exported.tsv") lines"

# Readers beside a writer.
"$program" --listen 127.0.0.1:0 --quiet --db "$db" >"$work/address" &
server=$!
for _ in $(seq 50); do grep -q listening "$work/address" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127.0.0.1://p' "$work/address")
read -r _ key value < <(head -n 1 "$work/mappings.tsv")
python3 - "$port" "$key" "$value" "$work/import-done" >"$work/lookups" <<'LOOKUPS' &
import http.client, os, sys
port, key, value, done = int(sys.argv[1]), sys.argv[2], sys.argv[3].encode(), sys.argv[4]
asked = failed = 0
connection = http.client.HTTPConnection("127.0.0.1", port)
while not os.path.exists(done):
    asked += 1
    try:
        connection.request("GET", "/f2e?ID=" + key)
        answer = connection.getresponse()
        if answer.status != 200 or answer.read() != value:
            failed += 1
    except (OSError, http.client.HTTPException):
        failed += 1
        connection = http.client.HTTPConnection("127.0.0.1", port)
print("%d lookups, %d failed" % (asked, failed))
LOOKUPS
lookups=$!
start=$(date +%s)
"$program" import --db "$db" "$work/mappings.tsv" >/dev/null &
importer=$!
exports=0
failed_exports=0
while kill -0 "$importer" 2>/dev/null; do
  if "$program" export --db "$db" >/dev/null 2>"$work/export-error"; then
    exports=$((exports + 1))
  else
    failed_exports=$((failed_exports + 1))
    sed 's/^/  export: /' "$work/export-error"
  fi
done
import_status=0
wait "$importer" || import_status=$?
importer=
touch "$work/import-done"
wait "$lookups"
lookups=
echo "beside a second import ($(($(date +%s) - start)) s, exit status $import_status):" \
  "$exports exports, $failed_exports failed; $(cat "$work/lookups")"
