#!/usr/bin/env bash
# Makes the README's screenshots of the desktop program: the real window on an
# X server of its own (Xvfb), against a simulated radio that answers slowly
# enough for an update under way to be seen. Writes docs/screenshots/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
tools/setup.sh
tools/build.sh build

work=$(mktemp -d /tmp/flash-update-shots.XXXXXX)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$top/build/tools/radio-sim" --pty "$work/radio" --model 720 --delay-ms 60 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q ready "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
grep -q ready "$work/sim.out" || { echo "radio-sim did not start:"; cat "$work/sim.out"; exit 1; }

mkdir -p docs/screenshots
# The log shows the file's path: a folder of the user's own, not this checkout.
mkdir -p "$work/radios"
cp "$top/samples/720-demo.ruf" "$work/radios/"
cd "$work"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb \
  "$top/build/tools/gui-screenshots" "$top/docs/screenshots" "$work/radio" "$work/radios/720-demo.ruf"
