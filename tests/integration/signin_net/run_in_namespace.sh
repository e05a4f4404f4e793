#!/usr/bin/env bash
# Runs one group of the sign-in network tests against the scripted platform server, inside private
# namespaces (tests/harness/lib.sh): the platform host resolves to 127.0.0.1 through a bind-mounted
# /etc/hosts, the server listens on 443 so the origin has its production shape, and the system CA
# bundle, for this namespace only, adds a test CA made for this run. In the silent-dns modes the
# host is instead left to name servers that never answer, named by a bind-mounted
# /etc/resolv.conf. Nothing outside the namespace changes.
#
# usage: run_in_namespace.sh MODE HOST TEST_BINARY GTEST_FILTER
set -euo pipefail
# shellcheck source=../../harness/lib.sh
source "$(dirname "$(readlink -f "$0")")/../../harness/lib.sh"
[ "$(id -u)" -eq 0 ] || harness_skip "needs root to bind-mount /etc/hosts and the CA bundle"
harness_require openssl python3
harness_enter_namespaces "$@"
mode=$1 host=$2 binary=$3 filter=$4
here=$(cd "$(dirname "$0")" && pwd)

harness_workdir
work=$harness_work
harness_make_cert test-ca ""
harness_make_cert server "DNS:$host" test-ca
harness_make_cert untrusted "DNS:$host"
harness_trust_ca "$work/test-ca.pem"
case "$mode" in
  silent-dns-*)
    # The platform host is left to name servers that never answer (platform_server.py).
    harness_hosts
    for index in $(seq "${mode##*-}"); do printf 'nameserver 127.0.0.%d\n' "$index"; done \
      >"$work/resolv.conf"
    mount --bind "$work/resolv.conf" /etc/resolv.conf
    ;;
  *) harness_hosts "$host" ;;
esac

python3 "$here/platform_server.py" --mode "$mode" --host "$host" \
  --cert "$work/server.pem" --key "$work/server.key" \
  --untrusted-cert "$work/untrusted.pem" --untrusted-key "$work/untrusted.key" \
  --log "$work/requests.log" --ready "$work/ready" &
server_pid=$!
harness_track "$server_pid"
harness_wait_for 30 "$server_pid" test -e "$work/ready" ||
  { echo "the test server did not get ready" >&2; exit 1; }

status=0
ORVEL_TEST_MODE="$mode" ORVEL_TEST_SERVER_LOG="$work/requests.log" "$binary" \
  --gtest_filter="$filter" || status=$?
exit "$status"
