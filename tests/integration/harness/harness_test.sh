#!/usr/bin/env bash
# Checks of the test fixtures themselves (tests/harness/lib.sh through tests/integration/x_session.sh):
#   harness_test.sh server_outlives_its_clients | sessions_start_side_by_side |
#                   killed_run_leaves_nothing
set -euo pipefail
x_session="$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)/x_session.sh"

case "${1:-}" in
  # The X server keeps its state when its last client leaves. A server that resets then drops
  # every root property and refuses whoever connects during the reset, which is how an openbox
  # start failed one time in a hundred under load.
  server_outlives_its_clients)
    # shellcheck disable=SC2016 # expanded inside the session
    out=$("$x_session" bash -c '
      xprop -root -f _ORVEL_HARNESS_MARK 8s -set _ORVEL_HARNESS_MARK kept
      sleep 0.5
      xprop -root _ORVEL_HARNESS_MARK')
    echo "$out"
    [ "$out" = '_ORVEL_HARNESS_MARK(STRING) = "kept"' ]
    ;;

  # Sessions started at the same moment all come up. Each has display :0 in its own namespaces,
  # so anything the X server keeps per display number outside them (its compiled keymap) would
  # be shared, and servers would fail at start.
  sessions_start_side_by_side)
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    for i in $(seq 16); do
      "$x_session" --wm xprop -root _NET_SUPPORTING_WM_CHECK >"$dir/$i.log" 2>&1 &
    done
    failed=0
    for job in $(jobs -p); do wait "$job" || failed=$((failed + 1)); done
    if [ "$failed" -ne 0 ]; then
      echo "$failed of 16 sessions failed:" >&2
      grep -L 'window id' "$dir"/*.log | head -3 | xargs cat >&2
      exit 1
    fi
    echo "16 sessions started side by side"
    ;;

  # A run killed outright, as ctest does at a time-out, takes the X server, the window manager,
  # the bus and the command with it. Runs in a PID namespace of its own so that /proc shows only
  # what this check started.
  killed_run_leaves_nothing)
    if [ "${ORVEL_HARNESS_TEST_INSIDE:-}" != 1 ]; then
      [ "$(id -u)" -eq 0 ] || { echo "skipped: needs root for a PID namespace"; exit 77; }
      ORVEL_HARNESS_TEST_INSIDE=1 exec unshare --pid --fork --kill-child --mount-proc -- "$0" "$@"
    fi
    token="orvel-harness-$$-$RANDOM"
    ORVEL_HARNESS_TOKEN=$token "$x_session" --wm sleep 300 &
    run=$!
    # The command lines of the processes that carry the token, the runner itself aside. Readers
    # take all of it: under pipefail, a reader that stops early fails the pipe.
    marked() {
      grep -lsa "ORVEL_HARNESS_TOKEN=$token" /proc/[0-9]*/environ | while read -r f; do
        [ "$f" = "/proc/$run/environ" ] || { tr '\0' ' ' 2>/dev/null <"${f%environ}cmdline"; echo; }
      done
    }
    for _ in $(seq 600); do
      marked | grep '^sleep 300' >/dev/null && break
      sleep 0.05
    done
    marked | grep '^sleep 300' >/dev/null || { echo "the session did not start" >&2; exit 1; }
    echo "started: $(marked | wc -l) processes besides the runner"
    kill -KILL "$run"
    wait "$run" 2>/dev/null || true
    for _ in $(seq 100); do
      [ -z "$(marked)" ] && { echo "nothing left"; exit 0; }
      sleep 0.05
    done
    echo "left behind:" >&2
    marked >&2
    exit 1
    ;;
  *)
    echo "usage: $0 server_outlives_its_clients|sessions_start_side_by_side|killed_run_leaves_nothing" >&2
    exit 64
    ;;
esac
