#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Produces every figure of docs/PERFORMANCE.md:
#   bench/run-all.sh [--smoke] [--build DIR]
# --smoke runs each benchmark briefly on tiny inputs, so that a broken one
# fails the tests; its figures mean nothing. Without it the full run takes a
# few minutes. A missed goal is reported, never a failure: the exit status
# says only whether every benchmark ran and every file and flash came out as
# it must.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/options.sh" "$@"
source "$top/bench/figures.sh"

ping_pong=$build/bench/link-ping-pong
check_bench=$build/bench/ruf_check_bench
log_bench=$build/bench/log_view_bench
[ -x "$ping_pong" ] || { echo "not built: $ping_pong" >&2; exit 1; }
command -v srec_info >/dev/null || { echo "srec_info is missing (Debian package srecord)" >&2; exit 1; }

if [ $smoke -eq 1 ]; then
  check_bytes=200000 check_runs=1
  e2e_records=200 e2e_runs=1 ping_rounds=200
  baud_records=10 baud_runs=1
  verify_records=30 copied_verify_records=10
  memory_sizes=(100000)
else
  check_bytes=5000000 check_runs=11
  e2e_records=20000 e2e_runs=3 ping_rounds=20000
  baud_records=1000 baud_runs=3
  verify_records=3000 copied_verify_records=300
  memory_sizes=(1000000 10000000 50000000)
fi
# Real machine code for the data of a file: neighbouring records share
# checksum bytes as a firmware's do (one in 25 with one of the ten before).
code_file=/usr/bin/bash
baud=57600

work=$(mktemp -d /tmp/flash-bench.XXXXXX)
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    # A stop signal that comes before radio-sim watches for one can be lost:
    # the benchmarks do not wait for it without end.
    for _ in $(seq 100); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=
}
cleanup() {
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/run"  # the working directory of ruf-flash: its comms.txt, no update.ini

# start_sim ARGS...: radio-sim in the background until its ready line; sets sim_ready.
start_sim() {
  # Emptied here, not by the redirection in the child: the ready line of the
  # radio-sim before must not be taken for this one's.
  : >"$work/sim.out"
  "$sim" "$@" >>"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 200); do
    grep -q '^radio-sim ready' "$work/sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  sim_ready=$(grep '^radio-sim ready' "$work/sim.out" || true)
  [ -n "$sim_ready" ] || fail "radio-sim did not start: $(cat "$work/sim.out")"
}

# link_args LINK: the ruf-flash options that reach the running radio-sim.
link_args() {
  case $1 in
    pty) echo "--port $work/radio" ;;
    udp) echo "--udp ${sim_ready##* } --bind 127.0.0.1" ;;
  esac
}
start_sim_on() {
  case $1 in
    pty) start_sim --pty "$work/radio" "${@:2}" ;;
    udp) start_sim --udp 127.0.0.2:0 "${@:2}" ;;
  esac
}

# sound_dump FILE DUMP WHAT: fails unless DUMP (radio-sim's) holds FILE's
# image as srec_cat makes it: the proof that a run that reported success
# left the flash it should.
sound_dump() {
  srec_cat "(" "$1" -intel -fill 0xFF -over "$1" -intel ")" -offset - -minimum-addr "$1" -intel \
    -o "$work/expected.bin" -binary 2>"$work/srec.err" || fail "srec_cat cannot read $1: $(cat "$work/srec.err")"
  cmp -s "$work/expected.bin" "$2" || fail "$3: the radio's flash differs from the file"
}

# timed RUNS WARMUP CMD...: run-timed's line for one command, run in $work/run.
timed() {
  local runs=$1 warmup=$2
  shift 2
  (cd "$work/run" && "$run_timed" --runs "$runs" --warmup "$warmup" "$@")
}

echo "flash-update benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
[ $smoke -eq 1 ] && echo "(smoke run: tiny inputs, the figures mean nothing)"

# --- The file check against srec_info -------------------------------------
echo
echo "== ruf-flash check against srec_info, $check_bytes-byte files, median of $check_runs runs each, taking turns"
"$make_file" ihex "$work/720-check-ihex.ruf" --bytes "$check_bytes"
"$make_file" s3 "$work/720-check-s3.ruf" --bytes "$check_bytes"
for format in ihex s3; do
  file=$work/720-check-$format.ruf
  srec_format=()
  [ $format = ihex ] && srec_format=(-Intel)
  "$flash" check "$file" >"$work/check.out" || fail "ruf-flash check does not judge $format sound: $(cat "$work/check.out")"
  srec_info "$file" "${srec_format[@]}" >/dev/null 2>&1 || fail "srec_info cannot read the $format file"
  mapfile -t lines < <(timed "$check_runs" 1 "$flash" check "$file" --vs srec_info "$file" "${srec_format[@]}")
  read -r -a ours <<<"${lines[0]}"
  read -r -a theirs <<<"${lines[1]}"
  ratio=$(calc "${ours[0]} / ${theirs[0]}")
  echo "$format: ruf-flash check ${ours[0]} ms (processor ${ours[2]} ms), srec_info ${theirs[0]} ms" \
       "(processor ${theirs[2]} ms): ratio $ratio$(verdict "$ratio" '<=' 0.25)," \
       "processor-time ratio $(calc "${ours[2]} / ${theirs[2]}")"
done
"$make_file" ihex "$work/720-check-damaged.ruf" --bytes "$check_bytes" --damage-every 1
read -r -a damaged < <(timed "$check_runs" 1 "$flash" check "$work/720-check-damaged.ruf")
[ "${damaged[4]}" = 1 ] || fail "ruf-flash check does not find the damaged file damaged"
echo "ihex with every record damaged: ruf-flash check ${damaged[0]} ms (processor ${damaged[2]} ms)"
if [ -x "$check_bench" ]; then
  bench_args=()
  [ $smoke -eq 1 ] && bench_args=(--benchmark_min_time=0.01)
  "$check_bench" "${bench_args[@]}" >"$work/bench.out" 2>&1 || fail "ruf_check_bench failed: $(cat "$work/bench.out")"
  grep -E '^(BM_|Benchmark|-)' "$work/bench.out"
  ! grep -q 'ERROR OCCURRED' "$work/bench.out" || fail "ruf_check_bench reports an error"
fi

# --- The kernel's round-trip floor ------------------------------------------
echo
echo "== round-trip floor: two processes bouncing a record-sized command and its echo, $ping_rounds rounds"
read -r pty_floor pty_floor_mean < <("$ping_pong" pty "$ping_rounds" --out 23 --back 4)
# Over UDP the passcode's two bytes lead every command.
read -r udp_floor udp_floor_mean < <("$ping_pong" udp "$ping_rounds" --out 25 --back 4)
echo "pty: median $pty_floor µs, mean $pty_floor_mean µs per round trip"
echo "udp: median $udp_floor µs, mean $udp_floor_mean µs per round trip"

# --- End to end against an instant radio --------------------------------------
echo
echo "== ruf-flash program --no-verify against an instant radio-sim, $e2e_records records of 16 bytes, median of $e2e_runs runs"
"$make_file" ihex "$work/720-e2e.ruf" --records "$e2e_records"
# The processor time a process has used so far, in ms.
cpu_ms() { awk -v tick="$(getconf CLK_TCK)" '{ print ($14 + $15) * 1000 / tick }' "/proc/$1/stat"; }
for link in pty udp; do
  start_sim_on $link
  sim_before=$(cpu_ms "$sim_pid")
  # shellcheck disable=SC2046
  read -r -a run < <(timed "$e2e_runs" 0 "$flash" program "$work/720-e2e.ruf" $(link_args $link) --check-errors --no-verify)
  [ "${run[4]}" = 0 ] || fail "program over $link ended with exit status ${run[4]}"
  sim_own=$(calc "($(cpu_ms "$sim_pid") - $sim_before) * 1000 / ($e2e_records * $e2e_runs)" 1)
  stop_sim
  rate=$(calc "$e2e_records / (${run[0]} / 1000)" 0)
  best=$(calc "$e2e_records / (${run[1]} / 1000)" 0)
  per_record=$(calc "${run[0]} * 1000 / $e2e_records" 1)
  own=$(calc "${run[2]} * 1000 / $e2e_records" 1)
  floor=$pty_floor
  [ $link = udp ] && floor=$udp_floor
  goal=12000
  [ $link = udp ] && goal=15000
  echo "$link: $rate records/s (best run $best)$(verdict "$rate" '>=' $goal);" \
       "per record $per_record µs, of which the round-trip floor is $floor µs; processor time per record:" \
       "ruf-flash $own µs, radio-sim $sim_own µs"
  # The same against a radio whose every answer comes twice: the copy rules
  # at work from the first copy on, and the flash as it must be.
  start_sim_on $link --duplicate-every 1 --dump "$work/copied.bin"
  # shellcheck disable=SC2046
  read -r -a copied < <(timed 1 0 "$flash" program "$work/720-e2e.ruf" $(link_args $link) --check-errors --no-verify)
  [ "${copied[4]}" = 0 ] || fail "program over $link with every answer twice ended with exit status ${copied[4]}"
  stop_sim
  sound_dump "$work/720-e2e.ruf" "$work/copied.bin" "program over $link with every answer twice"
  echo "$link, every answer twice: $(calc "$e2e_records / (${copied[0]} / 1000)" 0) records/s, the flash equal to the file"
done

# --- A verify of a radio that holds another image -----------------------------
echo
echo "== ruf-flash verify of $verify_records records that all differ from the radio's, instant radio-sim on a pseudo-terminal"
"$make_file" ihex "$work/720-loaded.ruf" --records "$verify_records"
"$make_file" ihex "$work/720-other.ruf" --records "$verify_records" --seed 721
for copies in no yes; do
  dup_args=()
  [ $copies = yes ] && dup_args=(--duplicate-every 1)
  count=$verify_records
  [ $copies = yes ] && count=$copied_verify_records
  [ $copies = yes ] && "$make_file" ihex "$work/720-other.ruf" --records "$count" --seed 721
  start_sim_on pty "${dup_args[@]}"
  (cd "$work/run" && "$flash" program "$work/720-loaded.ruf" $(link_args pty) --check-errors --no-verify >/dev/null 2>&1) ||
    fail "loading the radio for the verify failed"
  read -r -a verify < <(timed 1 0 "$flash" verify "$work/720-other.ruf" $(link_args pty))
  stop_sim
  [ "${verify[4]}" = 1 ] || fail "the verify of a radio that differs ended with exit status ${verify[4]}, not 1"
  seconds=$(calc "${verify[0]} / 1000" 1)
  if [ $copies = no ]; then
    echo "$count records, every one differing: $seconds s$(verdict "$seconds" '<=' 30)"
  else
    echo "every answer twice: $count records in $seconds s, $(calc "${verify[0]} / $count" 0) ms a record"
  fi
done

# --- A paced serial line -------------------------------------------------------
echo
# A file of random data and one of real machine code, whose neighbouring
# records share checksum bytes more often; then the real code again with
# every answer twice, the copy windows at work.
for shape in random code copied; do
shape_args=()
[ "$shape" != random ] && shape_args=(--data-from "$code_file")
sim_args=(--baud $baud)
[ "$shape" = copied ] && sim_args+=(--duplicate-every 1 --dump "$work/copied.bin")
start_sim_on pty "${sim_args[@]}"
echo "== ruf-flash program --no-verify against radio-sim ${sim_args[*]}, $baud_records records ($shape), $baud_runs runs"
"$make_file" ihex "$work/720-baud.ruf" --records "$baud_records" "${shape_args[@]}"
ratios=()
for _ in $(seq "$baud_runs"); do
  (cd "$work/run" && "$flash" program "$work/720-baud.ruf" $(link_args pty) --check-errors --no-verify >/dev/null 2>&1) ||
    fail "program against the paced radio failed"
  # The bytes both ways and the span from the first command to the last
  # reply, from the traffic log; its time stamps are hh:mm:ss:mmmm.
  read -r sent received span < <(awk '
    function at(stamp, f) { split(stamp, f, ":"); return f[1] * 3600 + f[2] * 60 + f[3] + f[4] / 1000 }
    { sub(/\r+$/, "") }  # the lines end in CR LF, and a reply line in one more CR
    / R< / { sent += NF - 2; if (first == "") first = at($1) }
    / R> / { received += NF - 2; last = at($1) }
    END { span = last - first; if (span < 0) span += 86400; print sent, received, span }' "$work/run/comms.txt")
  ideal=$(calc "($sent + $received) * 10 / $baud" 4)
  ratios+=("$(calc "$span / $ideal" 4)")
  echo "  $sent bytes sent, $received received: ideal $ideal s, measured $span s: ratio ${ratios[-1]}"
done
read -r median_ratio best_ratio < <(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1] }')
goal=""
[ "$shape" != copied ] && goal=$(verdict "$median_ratio" '<=' 1.04)
echo "median ratio $median_ratio$goal, best $best_ratio" \
     "(the ideal: the bytes both ways at 10 bits each, plus the radio's configured reply delay, 0 here)"
# What the read-back after a program, on by default, costs every update: the
# same program once without it and once with it.
if [ "$shape" = random ]; then
  # shellcheck disable=SC2046
  read -r -a alone < <(timed 1 0 "$flash" program "$work/720-baud.ruf" $(link_args pty) --check-errors --no-verify)
  # shellcheck disable=SC2046
  read -r -a readback < <(timed 1 0 "$flash" program "$work/720-baud.ruf" $(link_args pty) --check-errors)
  [ "${readback[4]}" = 0 ] || fail "program with its read-back ended with exit status ${readback[4]}"
  echo "with the read-back that follows by default: ${readback[0]} ms, against ${alone[0]} ms for the program" \
       "alone: $(calc "${readback[0]} / ${alone[0]}" 2) times as long"
fi
stop_sim
[ "$shape" = copied ] && sound_dump "$work/720-baud.ruf" "$work/copied.bin" "the paced program with every answer twice"
done

# --- Many radios at once ----------------------------------------------------------
echo
smoke_arg=()
[ $smoke -eq 1 ] && smoke_arg=(--smoke)
"$top/bench/many-radios.sh" "${smoke_arg[@]}" --build "$build" || fail "the benchmark of many radios"

# --- The time said before sending -------------------------------------------------
echo
"$top/bench/estimate.sh" "${smoke_arg[@]}" --build "$build" || fail "the benchmark of the estimate"

# --- Peak memory -------------------------------------------------------------------
echo
echo "== peak resident memory (KB), Intel-HEX files of 32-byte records, sound and with every record damaged"
printf '%-12s %12s %12s %14s %14s\n' "file bytes" "check sound" "check damaged" "program sound" "program damaged"
start_sim_on udp
for size in "${memory_sizes[@]}"; do
  "$make_file" ihex "$work/720-sound.ruf" --bytes "$size" --record-bytes 32
  "$make_file" ihex "$work/720-damaged.ruf" --bytes "$size" --record-bytes 32 --damage-every 1
  row=()
  for case_ in "check sound 0" "check damaged 1" "program sound 0" "program damaged 3"; do
    read -r command kind expected <<<"$case_"
    args=()
    # Files past 1 MB wrap their segment addresses round and write over
    # their own first records: no flash holds them, and a read-back says so.
    # shellcheck disable=SC2207
    [ "$command" = program ] && args=($(link_args udp) --check-errors --no-verify)
    read -r -a run < <(timed 1 0 "$flash" "$command" "$work/720-$kind.ruf" "${args[@]}")
    [ "${run[4]}" = "$expected" ] || fail "$command of the $kind $size-byte file ended with ${run[4]}, not $expected"
    row+=("${run[3]}")
  done
  printf '%-12s %12s %12s %14s %14s\n' "$size" "${row[@]}"
  rm -f "$work/720-sound.ruf" "$work/720-damaged.ruf" "$work/run/comms.txt"
done
stop_sim

# --- The desktop program's log ----------------------------------------------
if [ -x "$log_bench" ]; then
  echo
  echo "== the desktop program's log: an empty view filled line by line"
  if [ $smoke -eq 1 ]; then
    QT_QPA_PLATFORM=offscreen "$log_bench" --benchmark_filter='AppendLine|FillLog/10000/' --benchmark_min_time=0.01 \
      >"$work/log.out" 2>&1 || fail "log_view_bench failed: $(cat "$work/log.out")"
  else
    QT_QPA_PLATFORM=offscreen "$log_bench" --benchmark_filter=FillLog >"$work/log.out" 2>&1 ||
      fail "log_view_bench failed: $(cat "$work/log.out")"
    read -r ten hundred < <(awk '/BM_FillLog\/10000\// { t = $2 } /BM_FillLog\/100000\// { h = $2 } END { print t, h }' \
                            "$work/log.out")
    ratio=$(calc "$hundred / $ten")
    echo "10,000 lines $ten ms, 100,000 lines $hundred ms: ratio $ratio$(verdict "$ratio" '<' 15)"
  fi
fi

echo
echo "done"
