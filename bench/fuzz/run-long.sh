#!/usr/bin/env bash
# Longer fuzzing runs than CI's ten seconds a target. Builds the libFuzzer targets with clang in
# build-fuzz (the preset "fuzz") and runs each for SECONDS (default 600), several jobs at once; new
# inputs go to a scratch corpus in the build tree, crashes to build-fuzz/crashes/.
#   bench/fuzz/run-long.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
shift || true
cmake --preset fuzz >/dev/null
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
