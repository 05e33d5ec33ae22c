#!/usr/bin/env bash
# Configures and builds one build tree: tools/build.sh DIR [extra cmake args...]
set -euo pipefail
dir=$1; shift
top=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$top/$dir/build.ninja" ]; then
  cmake -S "$top" -B "$top/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
# The build's own status, not grep's: a failed compile must fail the script.
set +e
cmake --build "$top/$dir" -- -j"$(nproc)" | grep -vE '^\[[0-9]+/[0-9]+\] '
status=${PIPESTATUS[0]}
set -e
exit "$status"
