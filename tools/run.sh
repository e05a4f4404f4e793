#!/usr/bin/env bash
# Installs what is missing, builds the shell with the default settings and starts it. Arguments
# are passed on to the shell (an optional start address, the sign-in flags).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# The preset "default" of CMakePresets.json; ORVEL_CMAKE_ARGS may add or override settings.
# shellcheck disable=SC2086
cmake --preset default ${ORVEL_CMAKE_ARGS:-}
cmake --build build --target orvel-analytics
exec build/src/orvel-analytics "$@"
