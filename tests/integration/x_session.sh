#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb, which picks a free display itself) inside a private
# D-Bus session, with HOME and XDG_* in a temporary directory; everything ends with the command.
#   x_session.sh [--wm] COMMAND...
# --wm also starts openbox and waits until it manages the screen: without a window manager,
# maximize, fullscreen and frames do nothing.
set -uo pipefail
with_wm=false
if [ "${1:-}" = --wm ]; then with_wm=true; shift; fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config \
  XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache NO_AT_BRIDGE=1 \
  GDK_BACKEND=x11
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=("$!")
read -r -t 10 -u "$fd" display || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
exec {fd}>&-
export DISPLAY=:$display

if $with_wm; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || {
    echo "openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }
fi

dbus-run-session -- "$@"
