#!/usr/bin/env bash
# A person's first game on the desktop, under an Xvfb of the test's own: the app in a window shows
# its host screen, a click on "Solitaire" goes through the X server (XTest, as a mouse's would)
# and the game is dealt. What the X server shows of the window then matches, within a small
# tolerance, the software-rendered screenshot of a headless run that opened Solitaire from a
# script with the same seed: the same deal, seen the same number of simulated frames after it.
# The window made tiny and back draws the board as it was. Then the game's way back (its menu's
# "Exit game") shows the host screen again, and a second game deals and leaves alike; Tresk opens
# in landscape and its "Back" shows the host screen again in portrait, at the window's size of
# before; the host music sounds from the first showing of the host screen (the sound goes to a
# file); the window is closed as a person closes it, and what it read back at the end is what the
# X server showed.
#
# The game's clock is the one thing on the board that depends on how many frames passed since the
# deal, and in the window that depends on when the click arrived; both runs hide it once the deal
# has long settled. Skipped (exit 77) only when Xvfb is not installed.
# window_solitaire.sh <cardgames> <window_driver> <scratch folder>
set -uo pipefail
app=$1
driver=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
title=cardgames
seed=2718

fail() {
  echo "window_solitaire: $1" >&2
  [ -f "$scratch/window.log" ] && { echo "--- the window run's log:" >&2; cat "$scratch/window.log" >&2; }
  exit 1
}

if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is not installed (scripts/install-deps.sh installs the xvfb package)"
  exit 77
fi

# Both runs: the host screen as shipped; once Solitaire has been open for 6 s of game time, the
# clock is hidden, and a second later the script says so.
settings() {
  mkdir -p "$1/patch/Lua/sample"
  cat >"$1/patch/Lua/sample/settings.lua" <<EOF
local host = require("sample.host_screen")
local open_solitaire = host.OpenSolitaire
host.OpenSolitaire = function()
  open_solitaire()
  TimerManager.Instance:StartTimer(6, function() GameObject.Find("Time"):SetActive(false) end)
  TimerManager.Instance:StartTimer(7, function() print("window test: the board has settled") end)
end
$2
return { open_game = "host", open_popup = "none" }
EOF
}

# The headless reference: the script opens Solitaire 1 s in; 600 frames are 10 s at the 60 frames
# a second the game asks for.
settings "$scratch/headless" 'TimerManager.Instance:StartTimer(1, function() host.OpenSolitaire() end)'
env -u DISPLAY -u WAYLAND_DISPLAY "$app" --headless --frames 600 --seed "$seed" --persistent-data "$scratch/headless" \
  --screenshot "$scratch/headless.png" >"$scratch/headless.log" 2>&1 || { cat "$scratch/headless.log" >&2; fail "the headless run failed"; }
grep -q "window test: the board has settled" "$scratch/headless.log" || { cat "$scratch/headless.log" >&2; fail "the headless run did not open Solitaire"; }

# ... and the host screen as shipped, headless.
env -u DISPLAY -u WAYLAND_DISPLAY "$app" --headless --frames 60 --persistent-data "$scratch/headless_host" \
  --screenshot "$scratch/headless_host.png" >"$scratch/headless.log" 2>&1 || { cat "$scratch/headless.log" >&2; fail "the headless run of the host screen failed"; }

# An X server whose screen holds the window at the screen's own size (1080 x 1920; no window
# manager, so the window gets the size it asks for).
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x2160x24 -nolisten tcp 2>/dev/null; }
read -r -t 20 display <&"${XVFB[0]}" || fail "Xvfb did not start"
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=":$display"

# Waits (up to $2 s) until the window run's log has the line $1.
wait_log() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    grep -q "$1" "$scratch/window.log" && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Reads the window from the X server into $1 once it stands still (two readings 0.3 s apart
# alike: the frame that shows a change may take a moment to be presented), then compares it with
# $2 (tolerance $3, share $4). Up to 6 s.
shot_matching() {
  local i
  "$driver" shot "$title" "$1" || return 1
  for ((i = 0; i < 20; i++)); do
    sleep 0.3
    "$driver" shot "$title" "$scratch/again.png" || return 1
    "$driver" compare "$scratch/again.png" "$1" 0 0 >/dev/null 2>&1 && break
    mv "$scratch/again.png" "$1"
  done
  "$driver" compare "$1" "$2" "$3" "$4" >&2
}

# The window: a simulated run (the frame count is only a bound; closing the window ends it).
# SDL keeps about a kilobyte for good once its video starts, so a sanitizer build does not look
# for leaks here (as in window_app.sh).
# The sound goes to a file (SDL's disk driver: the mixer's float frames, left and right, at the
# pace of a device).
settings "$scratch/window" ''
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/sound.raw" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$app" --window --frames 10000000 --seed "$seed" --persistent-data "$scratch/window" \
  --screenshot "$scratch/window.png" >"$scratch/window.log" 2>&1 &
app_pid=$!
size=$("$driver" wait "$title" 60) || fail "the app's window did not appear"
[ "$size" = "1080 1920" ] || fail "the window is $size, not 1080 1920"
wait_log "HostScreen: shown" 60 || fail "the host screen was not shown"
shot_matching "$scratch/host.png" "$scratch/headless_host.png" 48 0.02 ||
  fail "the window's picture of the host screen differs from the software-rendered one"
# The host music plays from the first showing of the host screen (nothing else sounds before the
# first click): the loudest sample written so far is well above silence. Up to 10 s.
loudest() { od -An -v -tf4 "$scratch/sound.raw" | awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { printf "%.4f\n", m + 0 }'; }
for ((i = 0; i < 50; i++)); do
  awk -v v="$(loudest)" 'BEGIN { exit !(v > 0.05) }' && break
  sleep 0.2
done
awk -v v="$(loudest)" 'BEGIN { exit !(v > 0.05) }' || fail "the host screen is silent (loudest sample $(loudest)): no host music"

# The "Solitaire" button's centre in the 1080 x 1920 layout of data/resources/HostScreen.prefab.
"$driver" click "$title" 540 860 || fail "the click could not be sent"
wait_log "HostScreen: Solitaire opened, a game is dealt" 30 || fail "the click on \"Solitaire\" opened no game"
wait_log "window test: the board has settled" 120 || fail "the board did not settle"
# The dealt board, as the X server shows it once the frame that hid the clock is presented: the
# headless picture, but for the anti-aliased edges of the accelerated renderer (a channel off by
# more than 48 in under 2% of the pixels) ...
shot_matching "$scratch/board.png" "$scratch/headless.png" 48 0.02 ||
  fail "the window's picture of the dealt board differs from the software-rendered one"
# ... and it is the board, not the host screen the click left.
if "$driver" compare "$scratch/board.png" "$scratch/host.png" 8 0.5 >/dev/null; then
  fail "the window still shows the host screen"
fi

# A window made tiny (down to one pixel; the X server has no 0 x 0) and back: the board is drawn
# again as it was.
for size in "1 1" "2 700" "700 2" "1 1"; do
  "$driver" resize "$title" $size || fail "the window could not be resized"
  for ((i = 0; i < 50; i++)); do
    [ "$("$driver" wait "$title" 5)" = "$size" ] && break
    sleep 0.1
  done
  [ "$("$driver" wait "$title" 5)" = "$size" ] || fail "the window did not take the size $size"
  sleep 0.3
done
"$driver" resize "$title" 1080 1920 || fail "the window could not be resized"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended while its window was tiny"
shot_matching "$scratch/board_again.png" "$scratch/board.png" 8 0.001 ||
  fail "the board is drawn differently after the window was tiny"

# The way back: the menu (top right), then "Exit game", which leaves the menu open and game time
# stopped; the host screen comes back all the same, with the menu closed. "Exit game" is clicked
# until the menu is there and the host screen has been shown $1 times.
exit_solitaire() {
  "$driver" click "$title" 1040 40 || fail "the click could not be sent"
  for ((i = 0; i < 50; i++)); do
    [ "$(grep -c "HostScreen: shown" "$scratch/window.log")" -ge "$1" ] && return 0
    "$driver" click "$title" 540 1159 || fail "the click could not be sent"
    sleep 0.2
  done
  fail "\"Exit game\" did not bring the host screen back"
}
exit_solitaire 2
# A second game deals at once (time runs again), and it leaves the same way.
for ((i = 0; i < 20; i++)); do
  "$driver" click "$title" 540 860 || fail "the click could not be sent"
  sleep 0.5
  [ "$(grep -c "HostScreen: Solitaire opened, a game is dealt" "$scratch/window.log")" -ge 2 ] && break
done
[ "$(grep -c "HostScreen: Solitaire opened, a game is dealt" "$scratch/window.log")" -ge 2 ] ||
  fail "Solitaire, opened again after \"Exit game\", dealt no game"
exit_solitaire 3
shot_matching "$scratch/host_again.png" "$scratch/host.png" 8 0.001 || fail "the host screen came back changed"

# Tresk: the screen turns landscape (the window with it, scaled to fit the display: 1152 x 648),
# and the "Back" of its home scene turns it back and shows the host screen again, in a window of
# the portrait size it had before.
"$driver" click "$title" 540 1139 || fail "the click could not be sent"
wait_log "HostScreen: Tresk opened" 30 || fail "the click on \"Tresk\" opened nothing"
for ((i = 0; i < 50; i++)); do
  [ "$("$driver" wait "$title" 5)" = "1152 648" ] && break
  sleep 0.2
done
[ "$("$driver" wait "$title" 5)" = "1152 648" ] || fail "Tresk's window is $("$driver" wait "$title" 5), not 1152 648"
for ((i = 0; i < 50; i++)); do
  [ "$(grep -c "HostScreen: shown" "$scratch/window.log")" -ge 4 ] && break
  "$driver" click "$title" 576 550 || fail "the click could not be sent"
  sleep 0.3
done
[ "$(grep -c "HostScreen: shown" "$scratch/window.log")" -ge 4 ] || fail "Tresk's \"Back\" did not bring the host screen back"
for ((i = 0; i < 50; i++)); do
  [ "$("$driver" wait "$title" 5)" = "1080 1920" ] && break
  sleep 0.2
done
[ "$("$driver" wait "$title" 5)" = "1080 1920" ] ||
  fail "the host's window is $("$driver" wait "$title" 5) after Tresk, not the 1080 1920 it had"
sleep 0.5
"$driver" shot "$title" "$scratch/host_last.png" || fail "the host screen could not be read from the X server"

"$driver" close "$title" || fail "the window could not be closed"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the window run exited with $status"
grep -q "Screenshot written to" "$scratch/window.log" || fail "the window wrote no screenshot"
if grep -q "\[error\]\|\[exception\]" "$scratch/window.log"; then fail "the window run logged an error"; fi
# The window's own read-back at the end is what the X server showed.
"$driver" compare "$scratch/window.png" "$scratch/host_last.png" 8 0.001 ||
  fail "the window's read-back differs from what the X server showed"
rm -rf "$scratch"
exit 0
