#!/usr/bin/env bash
# Runs one scenario of the framework probe on a private X server (Xvfb) with a window manager
# (openbox) inside a private D-Bus session, and checks its exit status and, optionally, a text that
# standard error must hold.
#   run_in_x.sh PROBE SCENARIO EXPECTED_STATUS [STDERR_TEXT]
# EXPECTED_STATUS is a number or "nonzero". The scenario "no_display" runs without any X server.
set -uo pipefail
probe=$1 scenario=$2 expected=$3 stderr_text=${4:-}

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

# The X server picks a free display itself (-displayfd), so scenarios that run side by side never
# race for the same number.
start_x() {
  local pid n
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  read -r -t 10 -u "$fd" n || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }
  exec {fd}>&-
  export DISPLAY=:$n
}

if [ "$scenario" = no_display ]; then
  unset DISPLAY
else
  start_x || exit 1
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || {
    echo "openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }
fi

dbus-run-session -- "$probe" "$scenario" 2>"$work/stderr"
status=$?
cat "$work/stderr" >&2
echo "probe exit status: $status"

if [ "$expected" = nonzero ]; then
  [ "$status" -ne 0 ] || { echo "expected a non-zero exit status" >&2; exit 1; }
else
  [ "$status" -eq "$expected" ] || { echo "expected exit status $expected" >&2; exit 1; }
fi
if [ -n "$stderr_text" ] && ! grep -qF -- "$stderr_text" "$work/stderr"; then
  echo "standard error lacks: $stderr_text" >&2
  exit 1
fi
exit 0
