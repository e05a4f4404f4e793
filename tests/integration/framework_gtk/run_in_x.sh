#!/usr/bin/env bash
# Runs one scenario of the framework probe on a private X server with a window manager inside a
# private D-Bus session and private namespaces (tests/harness/lib.sh), and checks its exit status
# and, optionally, a text that standard error must hold.
#   run_in_x.sh PROBE SCENARIO EXPECTED_STATUS [STDERR_TEXT]
# EXPECTED_STATUS is a number or "nonzero". The scenario "no_display" runs without any X server.
set -uo pipefail
# shellcheck source=../../harness/lib.sh
source "$(dirname "$(readlink -f "$0")")/../../harness/lib.sh"
harness_enter_namespaces "$@"
probe=$1 scenario=$2 expected=$3 stderr_text=${4:-}

harness_private_home
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
if [ "$scenario" != no_display ]; then
  harness_x_session --wm || exit 1
fi
stderr_file=$harness_work/probe.stderr
harness_run_on_bus plain "$probe" "$scenario" 2>"$stderr_file"
status=$?
cat "$stderr_file" >&2
echo "probe exit status: $status"

if [ "$expected" = nonzero ]; then
  [ "$status" -ne 0 ] || { echo "expected a non-zero exit status" >&2; exit 1; }
else
  [ "$status" -eq "$expected" ] || { echo "expected exit status $expected" >&2; exit 1; }
fi
if [ -n "$stderr_text" ] && ! grep -qF -- "$stderr_text" "$stderr_file"; then
  echo "standard error lacks: $stderr_text" >&2
  exit 1
fi
exit 0
