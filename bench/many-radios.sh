#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One ruf-flash programming 1, 2, 4 and 8 radios at once, each a radio-sim
# on a paced serial line (--baud 57600), against the time of one:
#   bench/many-radios.sh [--smoke] [--build DIR]
# The runs of the radio counts take turns (run-timed), so that a change in
# the machine's load meets them alike. The goal: 8 radios in at most 1.10
# times the time of one. bench/run-all.sh runs this among its benchmarks; a
# missed goal is reported, never a failure.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/options.sh" "$@"
source "$top/bench/figures.sh"

baud=57600
if [ $smoke -eq 1 ]; then
  counts=(1 2) records=10 runs=1
else
  counts=(1 2 4 8) records=1000 runs=3
fi

work=$(mktemp -d /tmp/flash-bench-many.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    # A stop signal that comes before radio-sim watches for one can be lost.
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
trap 'cleanup; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
mkdir "$work/run"  # the working directory of ruf-flash: its traces, no update.ini

echo "== ruf-flash program to ${counts[*]} radios at once, each a radio-sim --baud $baud, $records records," \
     "median of $runs runs, taking turns"
# No record waits for a copy of a recent echo to pass: the lines stay busy.
"$make_file" ihex "$work/720-many.ruf" --records "$records" --distinct-echoes 64
most=${counts[-1]}
for i in $(seq "$most"); do
  : >"$work/sim$i.out"
  "$sim" --pty "$work/radio$i" --baud $baud --dump "$work/flash$i.bin" >>"$work/sim$i.out" 2>&1 &
  pids+=($!)
done
for i in $(seq "$most"); do
  for _ in $(seq 200); do grep -q '^radio-sim ready' "$work/sim$i.out" 2>/dev/null && break; sleep 0.05; done
  grep -q '^radio-sim ready' "$work/sim$i.out" || fail "radio-sim $i did not start: $(cat "$work/sim$i.out")"
done

commands=()
for count in "${counts[@]}"; do
  [ ${#commands[@]} -gt 0 ] && commands+=(--vs)
  commands+=("$flash" program "$work/720-many.ruf" --check-errors --no-verify)
  for i in $(seq "$count"); do commands+=(--port "$work/radio$i"); done
done
mapfile -t lines < <(cd "$work/run" && "$run_timed" --runs "$runs" --warmup 0 "${commands[@]}")
read -r -a one <<<"${lines[0]}"
for index in "${!counts[@]}"; do
  read -r -a run <<<"${lines[$index]}"
  count=${counts[$index]}
  [ "${run[4]}" = 0 ] || fail "program to $count radios ended with exit status ${run[4]}"
  ratio=$(calc "${run[0]} / ${one[0]}" 3)
  goal=""
  [ "$count" = "$most" ] && [ "$most" = 8 ] && goal=$(verdict "$ratio" '<=' 1.10)
  radios=radios; [ "$count" = 1 ] && radios=radio
  echo "$count $radios: ${run[0]} ms (best ${run[1]} ms), processor ${run[2]} ms, peak ${run[3]} KB:" \
       "$ratio × one radio's time$goal"
done
cleanup
# Every radio holds what the file puts in it, whichever run wrote it last.
[ -s "$work/flash1.bin" ] || fail "radio 1 holds nothing"
for i in $(seq 2 "$most"); do
  cmp -s "$work/flash1.bin" "$work/flash$i.bin" || fail "radio $i holds another image than radio 1"
done
