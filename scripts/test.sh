#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: the whole suite under the address and
# undefined-behaviour sanitizers, the window tests again in the optimised build, the threaded
# tests again under the thread sanitizer, and the fuzz targets of the readers (clang's
# libFuzzer): their regression seeds replayed, then each target run for a bounded time
# (FUZZ_SECONDS, 25 by default), all at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-25}

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan

# The window tests (label "window") once more in the optimised build, whose frames run far faster
# than the sanitizers' (input that arrives as the window opens shows there first); only what they
# run is built.
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target engine_backend_tests cardgames window_driver
ctest --preset default -L window

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz
# New inputs go to a scratch corpus in the build folder; the seeds in the tree are only read. A
# crash leaves its input in build/fuzz/artifacts/ (keep it under tests/fuzz/seeds/<target>/ once
# the reader is mended).
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
pids=()
targets=()
for seeds in tests/fuzz/seeds/*/; do
  target=$(basename "$seeds")
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  ./build/fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" "$seeds" \
    >"build/fuzz/$target.log" 2>&1 &
  pids+=($!)
  targets+=("$target")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${targets[$i]}: nothing found in ${fuzz_seconds} s"
  else
    failed=1
    echo "fuzz ${targets[$i]}: FAILED; its log (build/fuzz/${targets[$i]}.log) ends:"
    tail -n 60 "build/fuzz/${targets[$i]}.log"
  fi
done
exit "$failed"
