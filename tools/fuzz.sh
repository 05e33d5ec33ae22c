#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs one of them:
#   tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
# TARGET is one of fuzz/*_fuzz.cpp without its extension. New inputs gather in
# build-fuzz/corpus/TARGET (the committed seeds are read too, never written);
# a crash is written as build-fuzz/crash-* or build-fuzz/leak-*.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]}
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))
[ -f "$top/fuzz/$target.cpp" ] || { echo "no such target: fuzz/$target.cpp" >&2; exit 64; }

"$top/tools/setup.sh"
if [ ! -f "$top/build-fuzz/build.ninja" ]; then
  cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DFLASH_UPDATE_FUZZ=ON >/dev/null
fi
# Only the target: the rest of the tree is of no use to a fuzzer.
cmake --build "$top/build-fuzz" --target "$target" | grep -vE '^\[[0-9]+/[0-9]+\] ' || true
test "${PIPESTATUS[0]}" -eq 0

# Every run writes its input to a file: on a disk that waits on writeback.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
grown="$top/build-fuzz/corpus/$target"
mkdir -p "$grown"
cd "$top/build-fuzz"
exec "./fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$@" "$grown" "$top/fuzz/corpus/$target"
