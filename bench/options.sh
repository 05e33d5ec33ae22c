# SPDX-License-Identifier: GPL-3.0-or-later
# The options of the benchmark scripts, which source this file with their
# arguments once they have set top:
#   bench/SCRIPT [--smoke] [--build DIR]
# Sets smoke (1 with --smoke), build (the build tree, default build/) and
# the programs of the build that every benchmark runs, having made sure
# they are built.
build=$top/build
smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 ;;
    --build) build=$(cd "$2" && pwd); shift ;;
    *) echo "usage: bench/${0##*/} [--smoke] [--build DIR]" >&2; exit 64 ;;
  esac
  shift
done

flash=$build/src/app/ruf-flash
sim=$build/tools/radio-sim
make_file=$build/bench/make-bench-file
run_timed=$build/bench/run-timed
for program in "$flash" "$sim" "$make_file" "$run_timed"; do
  [ -x "$program" ] || { echo "not built: $program" >&2; exit 1; }
done
