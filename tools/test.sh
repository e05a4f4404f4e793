#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every tier: unit, integration
# and end-to-end (ctest), then the unit and integration tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of each fuzz target. The end-to-end tier needs root
# (it runs the shell in private mount and network namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests

# ORVEL_JOBS caps the build and test jobs on a machine shared with other work.
jobs=${ORVEL_JOBS:-$(nproc)}

# The build settings of each configuration are the presets of CMakePresets.json.
echo "== build (test settings)"
cmake --preset test
cmake --build build-test -j "$jobs"

echo "== build (sanitizers)"
cmake --preset asan
cmake --build build-asan -j "$jobs"

echo "== fuzz targets"
cmake --preset fuzz
cmake --build build-fuzz -j "$jobs" --target fuzz_targets

status=0
echo "== sanitizers: unit and integration tiers"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest -L 'unit|integration' -j "$jobs" --output-on-failure) || status=1
echo "== fuzz: corpus replay and short runs"
(cd build-fuzz && ctest -L fuzz -j "$jobs" --output-on-failure) || status=1
echo "== all tiers"
(cd build-test && ctest -j "$jobs" --output-on-failure) || status=1
exit $status
