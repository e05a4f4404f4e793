#!/usr/bin/env bash
# Longer fuzzing runs than CI's ten seconds a target. Builds the libFuzzer targets with clang in
# build-fuzz (test settings) and runs each for SECONDS (default 600), several jobs at once; new
# inputs go to a scratch corpus in the build tree, crashes to build-fuzz/crashes/.
#   bench/fuzz/run-long.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_FUZZ=ON \
  -DORVEL_BUILD_BENCH=OFF -DORVEL_PLATFORM_ORIGIN=https://app.orvel.test -DORVEL_PLATFORM_DOMAIN=orvel.test \
  -DORVEL_SECOND_ORIGIN=https://hub.orvel.test -DORVEL_SIGNIN_SERVICE_ID=test.orvel.desktop.signin \
  -DORVEL_APP_IDENTIFIER=test.orvel.desktop.analytics >/dev/null
cmake --build build-fuzz --target fuzz_targets
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(shared_record_fuzzer signout_marker_fuzzer url_parser_fuzzer)
fi
mkdir -p build-fuzz/crashes
jobs=$(( $(nproc) / ${#targets[@]} ))
[ "$jobs" -ge 1 ] || jobs=1
for target in "${targets[@]}"; do
  scratch=build-fuzz/tests/fuzz/scratch-corpus/$target
  mkdir -p "$scratch"
  echo "== $target: ${seconds}s, $jobs jobs"
  build-fuzz/tests/fuzz/$target -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
    -artifact_prefix=build-fuzz/crashes/"$target"- "$scratch" tests/fuzz/corpus/"$target" &
done
wait
