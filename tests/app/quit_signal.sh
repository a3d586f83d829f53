#!/usr/bin/env bash
# SIGTERM and SIGINT end the app through its quit sequence within seconds, also while a script
# never returns: the script is interrupted with an error logged with its traceback, and the
# preferences it wrote are saved.
# quit_signal.sh <cardgames> <scratch folder>
set -uo pipefail
app=$1
scratch=$2
failed=0
for signal in TERM INT; do
  dir="$scratch/$signal"
  rm -rf "$dir"
  mkdir -p "$dir/data/patch/Lua"
  cat >"$dir/data/patch/Lua/GameStart.lua" <<'LUA'
LuaAudioPlayer.SetMusicEnable(false)
TimerManager.Instance:StartTimer(0.2, function() print("looping") while true do end end)
LUA
  "$app" --frames 200 --persistent-data "$dir/data" >"$dir/log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q "looping" "$dir/log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -s "$signal" "$pid"
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  problem=""
  if kill -0 "$pid" 2>/dev/null; then
    problem="still running 5 s after SIG$signal"
    kill -9 "$pid"
  fi
  wait "$pid"
  if [ -z "$problem" ]; then
    if ! grep -q "looping" "$dir/log"; then problem="the script never started its loop"
    elif ! grep -q "the script was interrupted: the app is quitting" "$dir/log"; then problem="no interrupt error"
    elif ! grep -q "stack traceback:" "$dir/log"; then problem="no traceback"
    elif ! grep -q "Interrupted: quitting." "$dir/log"; then problem="no quit sequence"
    elif ! grep -q "isEnableMusic" "$dir/data/playerprefs.json" 2>/dev/null; then problem="the preferences were not saved"
    fi
  fi
  if [ -n "$problem" ]; then
    failed=1
    echo "SIG$signal: $problem"
    cat "$dir/log"
  fi
done
exit $failed
