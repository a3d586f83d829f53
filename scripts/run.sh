#!/usr/bin/env bash
# Installs what is needed, builds the app and runs it with the shipped content: in a window when a
# display is there, headless otherwise (--window and --headless choose).
# Arguments go to the app (see --help), e.g. --frames 300 to run 300 frames and quit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target cardgames -j "$(nproc)"
exec ./build/default/app/cardgames "$@"
