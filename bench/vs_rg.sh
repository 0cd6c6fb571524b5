#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Linkmill's filter against the fastest tool a user could reach for instead:
# ripgrep extracting the same links with a regular expression. Both read the
# same generated paste (about 10 MB of GBK forum text holding 100,000 links,
# half bdhd and half qvod), alternately, RUNS times each; prints the median
# wall time of each, their ratio, and the median peak resident size of each
# (/usr/bin/time -v). Both must find the same 100,000 links.
#
#   bench/vs_rg.sh [LINKMILL_CLI] [RUNS]     (defaults: build/bin/linkmill-cli, 11)
#
# Needs ripgrep (scripts/install-deps --test) and GNU time. The machine may be
# shared: only ratios of runs made side by side mean much.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${1:-build/bin/linkmill-cli}"
runs="${2:-11}"
for tool in rg /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "vs_rg: $tool is missing; scripts/install-deps --test installs it" >&2
    exit 2
  fi
done
if [ ! -x "$cli" ]; then
  echo "vs_rg: $cli is not built" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
paste="$work/paste.txt"
# Lines like a forum post: a GBK title, a link with a GBK file name, a word.
LC_ALL=C awk 'BEGIN {
  title = "\327\356\320\302\265\347\323\260";  # 最新电影
  film = "\323\260\306\254";                    # 影片
  download = "\317\302\324\330";                # 下载
  for (i = 0; i < 100000; i++) {
    n = 1000000 + i;
    h = sprintf("%08X", (i * 2654435761) % 4294967296);
    if (i % 2 == 0)
      link = "bdhd://" (200000000 + i * 7) "|016E2D91F30162F17D6AE5B1" h "|" film n ".rmvb";
    else
      link = "qvod://" (100000000 + i * 13) "|EB2F5E6BE05074D8D2229C9B778D1CFA" h "|" film "-" n ".rmvb";
    printf "%s %d %s %s ok\r\n", title, i, link, download;
  }
}' >"$paste"
pattern='(bdhd|qvod)://[^ \r\n"'"'"'$]+'

# One run: wall time in seconds, then peak resident size in KB.
measure() {
  local out="$1"
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$out"
  end=$(date +%s%N)
  local kb
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  echo "$(awk -v ns=$((end - start)) 'BEGIN {printf "%.4f", ns / 1e9}') $kb"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

: >"$work/linkmill.txt"
: >"$work/rg.txt"
for ((i = 0; i < runs; i++)); do
  measure "$work/linkmill.out" sh -c "exec '$cli' filter --encoding gbk <'$paste'" >>"$work/linkmill.txt"
  measure "$work/rg.out" rg -a -o "$pattern" "$paste" >>"$work/rg.txt"
done

# The same links, whatever their order (Linkmill lists bdhd links first).
if ! cmp -s <(tr -d '\r' <"$work/linkmill.out" | sort) <(sort "$work/rg.out"); then
  echo "vs_rg: Linkmill and ripgrep did not find the same links" >&2
  exit 1
fi

linkmill_s=$(awk '{print $1}' "$work/linkmill.txt" | median)
rg_s=$(awk '{print $1}' "$work/rg.txt" | median)
linkmill_kb=$(awk '{print $2}' "$work/linkmill.txt" | median)
rg_kb=$(awk '{print $2}' "$work/rg.txt" | median)
bytes=$(wc -c <"$paste")
echo "vs_rg: $bytes bytes, $(wc -l <"$work/rg.out") links, $runs runs each, alternating"
echo "vs_rg: linkmill-cli filter  median wall ${linkmill_s} s  peak ${linkmill_kb} KB"
echo "vs_rg: rg -a -o             median wall ${rg_s} s  peak ${rg_kb} KB"
awk -v a="$linkmill_s" -v b="$rg_s" -v m="$linkmill_kb" -v n="$bytes" \
  'BEGIN {printf "vs_rg: wall ratio %.2f; Linkmill peak %.2f times the input\n", a / b, m * 1024 / n}'
