#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb) inside a private D-Bus session, with HOME and
# XDG_* in a temporary directory, in private mount, network and PID namespaces (see
# tests/harness/lib.sh); everything ends with the command, whose exit status this returns.
#   x_session.sh [--wm] COMMAND...
# --wm also starts openbox and waits until it manages the screen: without a window manager,
# maximize, fullscreen and frames do nothing.
set -euo pipefail
# shellcheck source=../harness/lib.sh
source "$(dirname "$(readlink -f "$0")")/../harness/lib.sh"
harness_enter_namespaces "$@"

wm=()
if [ "${1:-}" = --wm ]; then wm=(--wm); shift; fi
[ $# -gt 0 ] || { echo "usage: x_session.sh [--wm] COMMAND..." >&2; exit 64; }

harness_private_home
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
harness_x_session "${wm[@]}"
harness_run_on_bus plain "$@"
