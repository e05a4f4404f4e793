#!/usr/bin/env bash
# Installs what is missing, builds the shell with the default settings and starts it. Arguments
# are passed on to the shell (an optional start address, the sign-in flags).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_BUILD_TESTS=OFF \
  -DORVEL_BUILD_BENCH=OFF ${ORVEL_CMAKE_ARGS:-}
cmake --build build --target orvel-analytics
exec build/src/orvel-analytics "$@"
