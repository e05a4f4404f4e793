#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb, which picks a free display itself) inside a private
# D-Bus session, with HOME and XDG_* in a temporary directory; everything ends with the command.
#   x_session.sh COMMAND...
set -uo pipefail
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config \
  XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache NO_AT_BRIDGE=1 \
  GDK_BACKEND=x11
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 10 -u "$fd" display || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
exec {fd}>&-
export DISPLAY=:$display
dbus-run-session -- "$@"
