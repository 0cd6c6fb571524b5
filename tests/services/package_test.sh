#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with CPack and checks it as Debian would: lintian
# with no error or warning, the AppStream metadata and the desktop file valid,
# every program hardened, man pages that format without warnings, and every
# library the programs need coming from a package the .deb depends on. Then
# unpacks it into a temporary root and runs the programs from there, with a
# fresh home: their help, a conversion through the installed services with
# the installed demo data, and the first use with no services started by
# hand (linkmill-cli, then the window's 筛选, 转换 and 复制), after which no
# started services may be left.
# Usage: package_test.sh BUILD_DIR [FIRST_USE_SCRIPT SEND_WINDOW_CLOSE]
#   (with the window's end-to-end script and its closer, the installed window's
#    first use runs too)
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
trap 'echo "package_test: a command failed at line $LINENO" >&2' ERR

# Every checker must be there: a check left out would pass unseen.
for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate \
            hardening-check man objdump; do
  command -v "$tool" >/dev/null || fail "$tool is missing; scripts/install-deps --test installs it"
done

# --- The package -------------------------------------------------------------

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
share=$root/usr/share
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $(basename "$deb")"
echo "depends: $depends"
# The package names of Depends, one a line, without versions.
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')

# Every shared library a program needs belongs to a package named in Depends.
for program in "$bin"/*; do
  for lib in $(objdump -p "$program" | awk '/NEEDED/ { print $2 }'); do
    # awk reads to the end: leaving early would break ldconfig's pipe, which
    # pipefail turns into a silent exit.
    path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64|64bit/ && !p { p = $NF } END { print p }')
    [ -n "$path" ] || fail "$(basename "$program") needs $lib, which is not installed here"
    owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null ||
            dpkg -S "/usr$path" 2>/dev/null || true)
    package=${owner%%:*}
    [ -n "$package" ] || fail "no package owns $path"
    grep -qxF "$package" <<<"$depends_names" ||
      fail "$(basename "$program") needs $lib from $package, which Depends does not name"
  done
done

# What the window loads without linking it: the font, the SVG plugins, Qt's
# Chinese strings.
if [ -x "$bin/linkmill" ]; then
  for package in fonts-wqy-microhei libqt6svg6 qt6-translations-l10n; do
    grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package, which the window loads"
  done
fi

# --- Debian's checkers --------------------------------------------------------

# Errors and warnings fail; informational, pedantic and overridden tags are
# shown. (Lintian's own --fail-on exits 2 once an override is shown.)
lintian --display-info --pedantic --show-overrides --fail-on none "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian failed"; }
{ grep -v '^N:' "$work/lintian.log" || true; } | sed 's/^/lintian: /'
if grep -q '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi

# PIE, stack protector, read-only relocations bound at start. Control-flow
# protection is left out: Debian 12's C library start files carry no IBT or
# SHSTK note, so the linker drops it from every program built there.
for program in "$bin"/*; do
  hardening-check --nocfprotection --nofortify "$program" >"$work/hardening.log" 2>&1 ||
    { cat "$work/hardening.log" >&2; fail "$(basename "$program") is not hardened"; }
  # Shown, not judged: see below.
  { hardening-check "$program" || true; } |
    sed -n "s/^ Fortify Source functions/$(basename "$program"): fortify/p"
done
# A program whose every libc call is proven safe at compile time (or cannot be
# checked at all) holds no fortified call, and hardening-check then takes it
# for unfortified. So fortify is checked where it is set: every file of the
# programs is compiled optimised with _FORTIFY_SOURCE.
awk -v build="$build" '
  /"directory":/ { dir = $2; gsub(/[",]/, "", dir) }
  /"command":/ && index(dir, build "/") == 1 &&
      substr(dir, length(build) + 2) ~ /^(text|net|links|convert|tasks|app|cli|services)$/ {
    files++
    if ($0 !~ / -D_FORTIFY_SOURCE=[23] / || $0 !~ / -O[123s] /) { print "unfortified: " $0; bad = 1 }
  }
  END { if (!files) { print "no compile commands of the programs"; bad = 1 } exit bad }
' "$build/compile_commands.json" >"$work/fortify.log" ||
  { cat "$work/fortify.log" >&2; fail "a file of the programs is compiled without fortify"; }

for page in "$share"/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

if [ -x "$bin/linkmill" ]; then
  ls "$share"/applications/*.desktop "$share"/metainfo/*.xml \
     "$share"/icons/hicolor/scalable/apps/*.svg >/dev/null ||
    fail "the window's desktop file, metadata or icon is missing"
  appstreamcli validate --no-net --pedantic "$share"/metainfo/*.xml >"$work/as.log" 2>&1 ||
    { cat "$work/as.log" >&2; fail "the AppStream metadata does not validate"; }
  # The validator passes what it only mentions; the metadata must draw no remark.
  if grep -qE '^[EWIP]: ' "$work/as.log"; then cat "$work/as.log" >&2; fail "appstreamcli has remarks"; fi
  for desktop in "$share"/applications/*.desktop; do
    desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 && [ ! -s "$work/desktop.log" ] ||
      { cat "$work/desktop.log" >&2; fail "$(basename "$desktop") does not validate"; }
  done
fi

# --- The programs, run from the unpacked root ---------------------------------

# A fresh home, so that no settings of whoever runs the test reach the programs.
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME LINKMILL_HASH_LOOKUP_HOST LINKMILL_LINK_QUERY_HOST
mkdir -p "$HOME"

"$bin/linkmill-cli" --help | grep -q "Usage: linkmill-cli" || fail "linkmill-cli --help"
"$bin/linkmill-services" --help | grep -q "Usage: linkmill-services" || fail "linkmill-services --help"

# The installed services answer the installed demo data to the installed CLI.
demo=$share/linkmill/demo-mappings.tsv
"$bin/linkmill-services" import --db "$work/m.db" "$demo" >/dev/null
"$bin/linkmill-services" --listen 127.0.0.1:0 --db "$work/m.db" >"$work/address" &
server=$!
for _ in $(seq 100); do grep -q listening "$work/address" 2>/dev/null && break; sleep 0.1; done
address=$(sed -n 's/^listening on //p' "$work/address")
[ -n "$address" ] || fail "linkmill-services did not start"
link='qvod://161941792|EB2F5E6BE05074D8D2229C9B778D1CFA618E4421|Velmora-01.rmvb'
converted=$(printf '%s\r\n' "$link" |
  "$bin/linkmill-cli" convert --hash-lookup-host "$address" --link-query-host "$address" | tr -d '\r')
[[ "$converted" =~ ^ed2k://\|file\|Velmora-01\.rmvb\|161941792\|[0-9A-F]{32}\|/$ ]] ||
  fail "convert through the installed services gave '$converted'"
kill "$server"
wait "$server" || fail "linkmill-services did not stop cleanly on SIGTERM"
server=

# --- The first use: nothing started by hand --------------------------------

# At the user's own socket, where nothing listens yet, linkmill-cli and the
# window start the installed services themselves; their new store, in the
# fresh home, starts with the installed demo data. Every link below must
# convert through them, and the services must end once idle.
services_left() { pgrep -f "^$bin/linkmill-services " >/dev/null; }
wait_until_services_end() {
  for _ in $(seq 300); do services_left || return 0; sleep 0.1; done
  fail "linkmill-services still runs 30 s after its idle time: $(pgrep -af "^$bin/linkmill-services ")"
}
services_left && fail "a linkmill-services of the package runs before the first use"
export LINKMILL_SERVICES_IDLE_EXIT=2 XDG_RUNTIME_DIR=$work/run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Until the installed services serve a Unix socket, the first use goes to a
# free loopback port instead, and the window's own road is left out.
unix_sockets=yes
if ! "$bin/linkmill-services" --help | grep -q 'unix:'; then
  unix_sockets=
  host=127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  export LINKMILL_HASH_LOOKUP_HOST=$host LINKMILL_LINK_QUERY_HOST=$host
fi

# One link for each demo mapping a user would paste: the qvod links, and the
# bdhd links that no qvod link maps to; beside them the ed2k links they must give.
awk -F'\t' -v links="$work/demo-links.txt" -v want="$work/demo-want.txt" '
  $1 == "bdhd" { ed2k_of[$2] = $3 }
  $1 == "qvod" { bdhd_of[$2] = $3; split($3, f, "|"); from_qvod[f[2]] = 1 }
  END {
    for (h in ed2k_of) if (!(h in from_qvod)) {
      name = "demo-" h ".rmvb"
      print "bdhd://1000|" h "|" name >links
      print "ed2k://|file|" name "|1000|" ed2k_of[h] "|/" >want
    }
    for (q in bdhd_of) {
      split(bdhd_of[q], f, "|")
      print "qvod://1000|" q "|demo.rmvb|" >links
      print "ed2k://|file|" substr(bdhd_of[q], length(f[1]) + length(f[2]) + 3) "|" \
            substr(f[1], 8) "|" ed2k_of[f[2]] "|/" >want
    }
  }' <(grep -v '^#' "$demo")
[ "$(wc -l <"$work/demo-want.txt")" -eq 40 ] || fail "the demo data should give 40 links"
"$bin/linkmill-cli" convert "$work/demo-links.txt" >"$work/demo-got.txt" ||
  fail "linkmill-cli convert on the demo links ended with status $?"
diff <(sort "$work/demo-want.txt") <(sort "$work/demo-got.txt") >&2 ||
  fail "linkmill-cli did not convert the demo links through the services it started"
[ -s "$HOME/.local/share/linkmill/mappings.db" ] || fail "the started services did not use the default store"
wait_until_services_end

if [ -x "$bin/linkmill" ]; then
  if [ $# -ge 3 ] && [ -n "$unix_sockets" ]; then
    # The window's own road on a fresh home: its sample input, 筛选, 转换 and
    # 复制 leave the 40 ed2k links on the clipboard.
    xvfb-run -a -s "-screen 0 1024x768x24" bash "$2" "$bin/linkmill" "$3" "$demo" ||
      fail "the installed window's first use"
    wait_until_services_end
  fi
  # The window keeps running until the timeout ends it: status 124.
  status=0
  QT_QPA_PLATFORM=offscreen LINKMILL_START_SERVICES=0 timeout 3 "$bin/linkmill" >"$work/gui.log" 2>&1 ||
    status=$?
  [ "$status" -eq 124 ] || { cat "$work/gui.log" >&2; fail "linkmill ended with status $status"; }
fi
echo "package_test: ok"
