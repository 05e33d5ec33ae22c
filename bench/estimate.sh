#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How close the time said before sending comes to the time the sending
# takes: ruf-flash program --json against radio-sim --baud 57600 on a
# pseudo-terminal, the estimates read from the `started` events (the
# program's and its read-back's) and the measured seconds from `finished`:
#   bench/estimate.sh [--smoke] [--build DIR]
# The goal: the estimate within 10 % of the measured time, in the median of
# the runs. bench/run-all.sh runs this among its benchmarks; a missed goal is
# reported, never a failure.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/options.sh" "$@"
source "$top/bench/figures.sh"

baud=57600
if [ $smoke -eq 1 ]; then
  records=20 runs=1
else
  # About 14 s a run: the second or so of identification, erase and go
  # that the estimate leaves out weighs as it would on a short real file.
  records=3000 runs=3
fi

work=$(mktemp -d /tmp/flash-bench-estimate.XXXXXX)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    # A stop signal that comes before radio-sim watches for one can be lost.
    for _ in $(seq 100); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/run"  # the working directory of ruf-flash: its comms.txt, no update.ini

"$sim" --pty "$work/radio" --baud $baud >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 200); do grep -q '^radio-sim ready' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
grep -q '^radio-sim ready' "$work/sim.out" || fail "radio-sim did not start: $(cat "$work/sim.out")"

echo "== the time said before sending against the time taken: ruf-flash program --json, radio-sim --baud $baud," \
     "$records records of 16 bytes, $runs runs"
# No record waits for a copy of a recent echo to pass: the line stays busy.
"$make_file" ihex "$work/720-estimate.ruf" --records "$records" --distinct-echoes 64

# field NAME EVENT: the sum of the numbers NAME of the EVENT objects in
# events.json (QJsonDocument writes its members sorted, on one line, without
# blanks): a program read back starts twice, its program and its verify.
field() {
  grep "\"event\":\"$2\"" "$work/events.json" | grep -oE "\"$1\":[0-9.]+" | cut -d : -f 2 |
    awk '{ sum += $1; n++ } END { if (n) print sum }'
}

ratios=()
for _ in $(seq "$runs"); do
  status=0
  (cd "$work/run" && "$flash" program "$work/720-estimate.ruf" --port "$work/radio" --check-errors --json \
     >"$work/events.json" 2>"$work/flash.err") || status=$?
  [ $status -eq 0 ] || fail "program against the paced radio ended with exit status $status: $(cat "$work/flash.err")"
  estimated=$(field estimatedSeconds started)
  measured=$(field seconds finished)
  [ -n "$estimated" ] && [ -n "$measured" ] || fail "no estimate or no seconds in the events"
  ratios+=("$(calc "$estimated / $measured" 4)")
  echo "  estimated $estimated s, measured $measured s: estimate / measured ${ratios[-1]}"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
off=$(calc "($median < 1 ? 1 - $median : $median - 1) * 100" 1)
echo "median estimate / measured $median: $off % off$(verdict "$off" '<=' 10)"
