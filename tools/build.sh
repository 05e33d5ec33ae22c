#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds one build tree:
#   tools/build.sh DIR [extra cmake args...] [-- targets...]
# Without targets, everything is built. A warning fails the build
# (FLASH_UPDATE_WERROR), and debugging information is line tables only
# (FLASH_UPDATE_LINE_TABLES_ONLY), unless the extra arguments turn them off.
set -euo pipefail
dir=$1; shift
top=$(cd "$(dirname "$0")/.." && pwd)
cmake_args=(-DFLASH_UPDATE_WERROR=ON -DFLASH_UPDATE_LINE_TABLES_ONLY=ON)
while [ $# -gt 0 ] && [ "$1" != -- ]; do cmake_args+=("$1"); shift; done
[ $# -gt 0 ] && shift
targets=("$@")
if [ ! -f "$top/$dir/build.ninja" ]; then
  cmake -S "$top" -B "$top/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}" >/dev/null
fi
# The build's own status, not grep's: a failed compile must fail the script.
set +e
cmake --build "$top/$dir" ${targets[@]/#/--target } -- -j"$(nproc)" | grep -vE '^\[[0-9]+/[0-9]+\] '
status=${PIPESTATUS[0]}
set -e
exit "$status"
