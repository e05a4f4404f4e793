#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus, never the user's own.
#   run_with_store.sh keyring <command...>: the bus has gnome-keyring's Secret Service with a
#     login keyring made and unlocked with a test password;
#   run_with_store.sh none <command...>: the bus has no Secret Service provider at all.
# HOME and the XDG directories point into a temporary directory before the bus starts, so no
# keyring or setting of the user is read or written. DISPLAY is dropped: a keyring that ever
# asked for a prompt would then fail instead of waiting for one forever.
set -euo pipefail
# shellcheck source=../../harness/lib.sh
source "$(dirname "$(readlink -f "$0")")/../../harness/lib.sh"
mode=${1:-}
shift || true
case $mode in
  keyring | none) ;;
  *) echo "usage: $0 keyring|none <command...>" >&2; exit 64 ;;
esac
harness_private_home
export ORVEL_SIGNIN_DIR=$harness_work/signin
status=0
harness_run_on_bus "$mode" "$@" || status=$?
exit "$status"
