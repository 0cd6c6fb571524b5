#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 筛选 on the https:// address of a local UTF-8 page whose links sit in a
# script it loads from its own host: the window fetches both over TLS, with
# the certificate checked against a test authority that CURL_CA_BUNDLE names,
# and lists the links with their Chinese names intact.
# Usage (under xvfb-run): analyze_https_page.sh LINKMILL SEND_WINDOW_CLOSE SERVE_FOLDER
set -uo pipefail
LINKMILL=$1
SEND_WINDOW_CLOSE=$2
SERVE_FOLDER=$3
source "$(dirname "$0")/window_driver.sh"

site=$(mktemp -d)
keys=$(mktemp -d)
cleanup() {
  kill -9 "${WINDOW_PID:-}" "${server_pid:-}" 2>/dev/null
  rm -rf "$site" "$keys"
}
trap cleanup EXIT

# A test authority and a certificate for 127.0.0.1 that it signs.
key_options=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2)
(
  cd "$keys" &&
    openssl req -x509 "${key_options[@]}" -keyout ca.key -out ca.pem -subj '/CN=Linkmill test CA' &&
    openssl req "${key_options[@]}" -keyout server.key -out server.csr -subj '/CN=127.0.0.1' &&
    printf 'subjectAltName=IP:127.0.0.1\n' >san.cnf &&
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
      -extfile san.cnf -out server.pem
) >/dev/null 2>&1 || fail "openssl could not make the test certificates"

mkdir -p "$site/js"
cat >"$site/index.html" <<'PAGE'
<html><head><meta charset="utf-8"><title>功夫熊猫 | 全集</title>
<script src="/js/list.js"></script></head>
<body>选一集。</body></html>
PAGE
cat >"$site/js/list.js" <<'SCRIPT'
var links = ["bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|功夫熊猫01.rmvb",
  "qvod://161941792|EB2F5E6BE05074D8D2229C9B778D1CFA618E4421|功夫熊猫02.rmvb"];
SCRIPT
"$SERVE_FOLDER" "$site" "$keys/server.pem" "$keys/server.key" >"$site/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$site/port" ] && break; sleep 0.1; done
port=$(awk '{print $2}' "$site/port")
[ -n "$port" ] || fail "the page server did not start"

export CURL_CA_BUNDLE="$keys/ca.pem"
links=$'bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|功夫熊猫01.rmvb\n'
links+=$'qvod://161941792|EB2F5E6BE05074D8D2229C9B778D1CFA618E4421|功夫熊猫02.rmvb\n'
analyse_page_and_copy "https://127.0.0.1:$port/index.html" "$links"
echo "PASS"
