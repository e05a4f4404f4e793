#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus, never the user's own.
#   run_with_store.sh keyring <command...>: the bus has gnome-keyring's Secret Service with a
#     login keyring made and unlocked with a test password;
#   run_with_store.sh none <command...>: the bus has no Secret Service provider at all;
#   run_with_store.sh silent <service-program> <command...>: nothing can be activated on the bus,
#     and the given program (silent_secret_service) owns the Secret Service's name and never
#     answers;
#   run_with_store.sh prompt <command...>: as keyring, in private namespaces with an X server of
#     its own, so that a locked keyring shows its unlock prompt there.
# HOME and the XDG directories point into a temporary directory before the bus starts, so no
# keyring or setting of the user is read or written. DISPLAY is dropped (but for the prompt): a
# keyring that ever asked for a prompt would then fail instead of waiting for one forever.
set -euo pipefail
# shellcheck source=../../harness/lib.sh
source "$(dirname "$(readlink -f "$0")")/../../harness/lib.sh"
if [ "${1:-}" = prompt ]; then harness_enter_namespaces "$@"; fi
mode=${1:-}
shift || true
case $mode in
  keyring | none | silent | prompt) ;;
  *)
    echo "usage: $0 keyring|none|prompt <command...> | silent <service-program> <command...>" >&2
    exit 64
    ;;
esac
harness_private_home
export ORVEL_SIGNIN_DIR=$harness_work/signin
status=0
case $mode in
  keyring | none) harness_run_on_bus "$mode" "$@" || status=$? ;;
  silent)
    # The service ends with the bus, which ends with the command.
    # shellcheck disable=SC2016 # expanded by the inner shell
    harness_run_on_bus none bash -c '
      ready=$1/service-ready service=$2
      shift 2
      "$service" "$ready" &
      for _ in $(seq 500); do [ -e "$ready" ] && break; sleep 0.02; done
      [ -e "$ready" ] || { echo "the silent Secret Service did not start" >&2; exit 1; }
      exec "$@"' bash "$harness_work" "$@" || status=$?
    ;;
  prompt)
    export NO_AT_BRIDGE=1 GDK_BACKEND=x11
    harness_x_session
    harness_run_on_bus keyring "$@" || status=$?
    ;;
esac
exit "$status"
