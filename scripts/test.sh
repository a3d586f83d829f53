#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: the whole suite under the address and
# undefined-behaviour sanitizers, and the threaded tests again under the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan
