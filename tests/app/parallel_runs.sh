#!/usr/bin/env bash
# Starts many simulated runs of the app at once (they load the machine) and checks that every one
# of them started the scripts and saw their timer finish, exited with status 0 and logged no error:
# what a simulated run shows must not depend on how busy the machine is.
# parallel_runs.sh <cardgames> <scratch folder> [runs]
set -uo pipefail
app=$1
scratch=$2
runs=${3:-24}
rm -rf "$scratch"
mkdir -p "$scratch"
pids=()
for i in $(seq 1 "$runs"); do
  mkdir -p "$scratch/$i"
  "$app" --frames 300 --persistent-data "$scratch/$i/data" >"$scratch/$i/log" 2>&1 &
  pids+=($!)
done
failed=0
for i in $(seq 1 "$runs"); do
  wait "${pids[$((i - 1))]}"
  status=$?
  log="$scratch/$i/log"
  problem=""
  if [ "$status" -ne 0 ]; then problem="exit status $status"
  elif ! grep -q "GameStart: scripts loaded" "$log"; then problem="the scripts never started"
  elif ! grep -q "GameStart: timer finished" "$log"; then problem="the scripts' timer never finished"
  elif grep -q -e "\[error\]" -e "\[exception\]" "$log"; then problem="an error was logged"
  fi
  if [ -n "$problem" ]; then
    failed=$((failed + 1))
    echo "run $i of $runs: $problem; its log:"
    cat "$log"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "$failed of $runs parallel runs went wrong"
  exit 1
fi
rm -rf "$scratch"
echo "all $runs parallel runs started the scripts"
