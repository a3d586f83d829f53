#!/usr/bin/env bash
# The app's choice of backend: headless without a display (saying so), --window without one fails
# with a clear message, and under an Xvfb of the test's own a simulated run in a window writes
# the screenshot it read back. Skipped (exit 77) when Xvfb is not installed.
# window_app.sh <cardgames> <scratch folder>
set -uo pipefail
app=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"

fail() {
  echo "window_app: $1" >&2
  [ -f "$scratch/log" ] && cat "$scratch/log" >&2
  exit 1
}

# No display: headless, and the log says so.
env -u DISPLAY -u WAYLAND_DISPLAY "$app" --frames 3 --persistent-data "$scratch/p1" >"$scratch/log" 2>&1 ||
  fail "a run without a display failed"
grep -q "running headless" "$scratch/log" || fail "a run without a display did not say it runs headless"

# --window without a display: status 1 and what to do.
env -u DISPLAY -u WAYLAND_DISPLAY "$app" --window --frames 3 --persistent-data "$scratch/p2" >"$scratch/log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "--window without a display exited with $status, not 1"
grep -q "cannot run in a window" "$scratch/log" || fail "--window without a display gave no clear message"

if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is not installed (scripts/install-deps.sh installs the xvfb package)"
  exit 77
fi
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 800x1000x24 -nolisten tcp 2>/dev/null; }
read -r -t 20 display <&"${XVFB[0]}" || fail "Xvfb did not start"
trap 'kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null' EXIT

# A display: a window by default; the screenshot is what the window drew, at the window's size.
# SDL keeps about a kilobyte for good once its video starts (its desktop-bus connection and a
# library it unloads; a program that only starts and quits SDL shows the same), so a sanitizer
# build does not look for leaks in this run.
DISPLAY=":$display" SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$app" --frames 20 --persistent-data "$scratch/p3" \
  --screenshot "$scratch/window.png" >"$scratch/log" 2>&1 || fail "a run in a window failed"
grep -q "Running in a window" "$scratch/log" || fail "a run with a display did not open a window"
[ -s "$scratch/window.png" ] || fail "the window wrote no screenshot"
grep -q "Screenshot written to" "$scratch/log" || fail "the window's screenshot was not reported"
# --headless with a display: no window.
DISPLAY=":$display" "$app" --headless --frames 3 --persistent-data "$scratch/p4" >"$scratch/log" 2>&1 ||
  fail "--headless with a display failed"
grep -q "Running headless" "$scratch/log" || fail "--headless opened a window"
rm -rf "$scratch"
exit 0
