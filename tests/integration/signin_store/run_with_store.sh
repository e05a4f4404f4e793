#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus, never the user's own.
#   run_with_store.sh keyring <command...>: the bus has gnome-keyring's Secret Service with a
#     login keyring made and unlocked with a test password;
#   run_with_store.sh none <command...>: the bus has no Secret Service provider at all.
# HOME and the XDG directories point into a temporary directory before the bus starts, so no
# keyring or setting of the user is read or written. DISPLAY is dropped: a keyring that ever
# asked for a prompt would then fail instead of waiting for one forever.
set -euo pipefail
mode=$1
shift
scratch=$(mktemp -d /tmp/orvel-store-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run XDG_DATA_HOME=$scratch/data
export XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export ORVEL_SIGNIN_DIR=$scratch/signin

status=0
case $mode in
  keyring)
    dbus-run-session -- bash -c '
      printf pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      exec "$@"' bash "$@" || status=$?
    ;;
  none)
    # A session bus whose configuration names no service directories: nothing can be
    # activated, so every Secret Service call fails at once.
    cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-run-session --config-file="$scratch/bus.conf" -- "$@" || status=$?
    ;;
  *)
    echo "usage: $0 keyring|none <command...>" >&2
    exit 64
    ;;
esac
exit $status
