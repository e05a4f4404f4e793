#!/usr/bin/env bash
# Runs one group of the sign-in network tests against the scripted platform server, inside private
# mount and network namespaces: the platform host resolves to 127.0.0.1 through a bind-mounted
# /etc/hosts, the server listens on 443 so the origin has its production shape, and a bind-mounted
# copy of the system CA bundle adds a test CA made for this run. libcurl (OpenSSL) on Debian 12
# reads only its built-in bundle path, /etc/ssl/certs/ca-certificates.crt; it ignores SSL_CERT_FILE
# and CURL_CA_BUNDLE, so the bundle file itself is what the namespace replaces. In the silent-dns
# modes the host is instead left to name servers that never answer, named by a bind-mounted
# /etc/resolv.conf. Nothing outside the namespace changes.
#
# usage: run_in_namespace.sh MODE HOST TEST_BINARY GTEST_FILTER
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -mn true 2>/dev/null; then
    echo "skipped: needs root and unshare -mn for private namespaces"
    exit 77
  fi
  exec unshare -mn -- "$0" --inside "$@"
fi
shift
mode=$1 host=$2 binary=$3 filter=$4
here=$(cd "$(dirname "$0")" && pwd)

ip link set lo up
# GLib's resolver wants an address besides 127.0.0.1 and ::1; curl does not, but keep them alike.
ip addr add 127.0.0.2/8 dev lo

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

make_cert() {  # name subject-alt-name signer(empty: self-signed CA)
  local name=$1 san=$2 signer=${3:-}
  openssl ecparam -name prime256v1 -genkey -noout -out "$work/$name.key" 2>/dev/null
  if [ -z "$signer" ]; then
    openssl req -x509 -new -key "$work/$name.key" -out "$work/$name.pem" -days 2 -subj "/CN=$name" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      ${san:+-addext subjectAltName=$san} 2>/dev/null
  else
    openssl req -new -key "$work/$name.key" -out "$work/$name.csr" -subj "/CN=$name" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" \
      >"$work/$name.ext"
    openssl x509 -req -in "$work/$name.csr" -CA "$work/$signer.pem" -CAkey "$work/$signer.key" \
      -CAcreateserial -out "$work/$name.pem" -days 2 -extfile "$work/$name.ext" 2>/dev/null
  fi
}
make_cert test-ca ""
make_cert server "DNS:$host" test-ca
make_cert untrusted "DNS:$host"

cat /etc/ssl/certs/ca-certificates.crt "$work/test-ca.pem" >"$work/ca-bundle.crt"
mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
case "$mode" in
  silent-dns-*)
    # The platform host is left to name servers that never answer (platform_server.py).
    printf '127.0.0.1 localhost\n' >"$work/hosts"
    for index in $(seq "${mode##*-}"); do printf 'nameserver 127.0.0.%d\n' "$index"; done \
      >"$work/resolv.conf"
    mount --bind "$work/resolv.conf" /etc/resolv.conf
    ;;
  *) printf '127.0.0.1 localhost %s\n' "$host" >"$work/hosts" ;;
esac
mount --bind "$work/hosts" /etc/hosts
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

python3 "$here/platform_server.py" --mode "$mode" --host "$host" \
  --cert "$work/server.pem" --key "$work/server.key" \
  --untrusted-cert "$work/untrusted.pem" --untrusted-key "$work/untrusted.key" \
  --log "$work/requests.log" --ready "$work/ready" &
server_pid=$!
for _ in $(seq 100); do
  [ -e "$work/ready" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "the test server did not start"; exit 1; }
  sleep 0.05
done
[ -e "$work/ready" ] || { echo "the test server did not get ready"; exit 1; }

ORVEL_TEST_MODE="$mode" ORVEL_TEST_SERVER_LOG="$work/requests.log" "$binary" --gtest_filter="$filter"
