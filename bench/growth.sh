#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The growth audit: runs the filter (decoding, scan, rows and clean text) on
# each pathological shape of text at 128 KiB, 256 KiB, 512 KiB and 1 MiB
# (bench_growth_bench), REPETITIONS times each, keeps the fastest run of each
# size (the one least disturbed by the rest of a shared machine), and prints
# for each shape the exponent k of the least-squares fit time ~ size^k. Linear
# work gives k near 1; every k must stay below 1.15. Also prints the "\u"
# decoder's fastest time on 1 MiB of each of the three shapes made to defeat
# it. Exits 1 when an exponent is 1.15 or more.
#
# Then the memory: linkmill-cli filter on 8 MiB of each shape, read as GBK
# and as UTF-8, printing the clean links, --rows, --state, --csv and --tsv;
# for each shape the highest peak (GNU time's maximum resident set size),
# which must stay within twice the input and 24 MiB, and what it costs beyond
# the peak of an empty input, as a multiple of the input's size. Exits 1 when
# a peak is over that bound.
#
#   bench/growth.sh [BUILD_DIR] [REPETITIONS]     (defaults: build, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
repetitions="${2:-7}"
program="$build/bin/bench_growth_bench"
cli="$build/bin/linkmill-cli"
for needed in "$program" "$cli"; do
  if [ ! -x "$needed" ]; then
    echo "growth: $needed is not built" >&2
    exit 2
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "growth: GNU time (/usr/bin/time) is not installed" >&2
  exit 2
fi

csv=$(mktemp)
shape_file=$(mktemp)
rss_file=$(mktemp)
trap 'rm -f "$csv" "$shape_file" "$rss_file"' EXIT
"$program" --benchmark_repetitions="$repetitions" --benchmark_format=csv >"$csv" 2>/dev/null

# One row per run, like "BM_Filter/bars/131072/real_time",iterations,real_time,...;
# the aggregate rows (_mean, _median, ...) are left out.
awk -F, '
  $1 ~ /real_time"?$/ {
    name = $1
    gsub(/"/, "", name)
    sub(/\/real_time$/, "", name)
    if (!(name in best) || $3 + 0 < best[name]) best[name] = $3 + 0
    if (!(name in seen)) { seen[name] = 1; order[++names] = name }
  }
  END {
    for (i = 1; i <= names; i++) {
      name = order[i]
      if (name ~ /^BM_UnescapeUnicodeMiB\//) {
        shape = substr(name, length("BM_UnescapeUnicodeMiB/") + 1)
        printf "growth: UnescapeUnicode on 1 MiB of %-34s %8.1f ms\n", shape, best[name]
        continue
      }
      split(name, part, "/")
      shape = part[2]
      if (!(shape in count)) shapes[++shape_count] = shape
      x = log(part[3]); y = log(best[name])
      count[shape]++; sx[shape] += x; sy[shape] += y; sxx[shape] += x * x; sxy[shape] += x * y
      times[shape] = times[shape] sprintf(" %9.3f", best[name])
    }
    print "growth: filter, fastest of " '"$repetitions"' " runs in ms at 128 KiB, 256 KiB, 512 KiB, 1 MiB; exponent"
    steep = 0
    for (i = 1; i <= shape_count; i++) {
      s = shapes[i]; c = count[s]
      k = (c * sxy[s] - sx[s] * sy[s]) / (c * sxx[s] - sx[s] * sx[s])
      if (k >= 1.15) steep = 1
      printf "growth: %-34s %s   k = %.2f%s\n", s, times[s], k, k < 1.15 ? "" : "  TOO STEEP"
    }
    exit steep
  }' "$csv" || status=$?

# The peak resident set size, in KiB, of linkmill-cli filter with the given
# options on the shape file.
peak_kib() {
  /usr/bin/time -f %M -o "$rss_file" "$cli" filter "$@" "$shape_file" >/dev/null 2>&1 || true
  tail -n 1 "$rss_file"
}

bytes=$((8 << 20))
: >"$shape_file"
empty_kib=$(peak_kib --encoding gbk --state)
echo "growth: linkmill-cli filter on 8 MiB, peak memory of the plain, --rows, --state, --csv and"
echo "growth: --tsv output, each read as GBK and as UTF-8, in MiB; the worst beyond an empty"
echo "growth: input's peak (${empty_kib} KiB) as a multiple of the input; the bound 2 x input + 24 MiB"
for shape in $("$program" --shapes); do
  "$program" --write-shape "$shape" "$bytes" >"$shape_file"
  size=$(stat -c %s "$shape_file")
  peaks=""
  worst=0
  for encoding in gbk utf-8; do
    for form in "" --rows --state --csv --tsv; do
      # shellcheck disable=SC2086  # an empty form is no argument
      kib=$(peak_kib --encoding "$encoding" $form)
      peaks="$peaks $(awk -v k="$kib" 'BEGIN { printf "%6.1f", k / 1024 }')"
      [ "$kib" -gt "$worst" ] && worst=$kib
    done
  done
  verdict=$(awk -v w="$worst" -v e="$empty_kib" -v s="$size" '
    BEGIN {
      r = (w - e) * 1024 / s
      bound = 2 * s / 1024 + 24 * 1024
      printf "x %.2f  worst %.1f of %.1f%s", r, w / 1024, bound / 1024, w <= bound ? "" : "  TOO BIG"
    }')
  echo "growth: $(printf '%-34s' "$shape") $peaks   $verdict"
  case "$verdict" in *"TOO BIG"*) status=1 ;; esac
done
exit "${status:-0}"
