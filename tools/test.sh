#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every tier: unit, integration
# and end-to-end (ctest), then the unit and integration tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of each fuzz target. The end-to-end tier needs root
# (it runs the shell in private mount and network namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests

jobs=$(nproc)
test_settings=(
  -DORVEL_PLATFORM_ORIGIN=https://app.orvel.test
  -DORVEL_PLATFORM_DOMAIN=orvel.test
  -DORVEL_SECOND_ORIGIN=https://hub.orvel.test
  -DORVEL_SIGNIN_SERVICE_ID=test.orvel.desktop.signin
  -DORVEL_APP_IDENTIFIER=test.orvel.desktop.analytics
)

echo "== build (test settings)"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_WERROR=ON "${test_settings[@]}"
cmake --build build-test -j "$jobs"

echo "== build (sanitizers)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEL_WERROR=ON -DORVEL_SANITIZE=ON \
  -DORVEL_BUILD_BENCH=OFF "${test_settings[@]}"
cmake --build build-asan -j "$jobs"

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_FUZZ=ON \
  -DORVEL_BUILD_BENCH=OFF "${test_settings[@]}"
cmake --build build-fuzz -j "$jobs" --target fuzz_targets

status=0
echo "== sanitizers: unit and integration tiers"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest -L 'unit|integration' -j "$jobs" --output-on-failure) || status=1
echo "== fuzz: corpus replay and short runs"
(cd build-fuzz && ctest -L fuzz -j "$jobs" --output-on-failure) || status=1
echo "== all tiers"
(cd build-test && ctest -j "$jobs" --output-on-failure) || status=1
exit $status
