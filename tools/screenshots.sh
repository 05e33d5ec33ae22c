#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's screenshots of the desktop program: the real window on an
# X server of its own (Xvfb) with a window manager (openbox), so that title
# bars and captions show, against a simulated radio that answers slowly
# enough for an update under way to be seen. Writes docs/screenshots/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
tools/setup.sh
tools/build.sh build

# The log shows the firmware file's path: a folder that reads like a user's.
home=/tmp/screenshots-home
folder=$home/radio-updates
rm -rf "$home"
mkdir -p "$folder"
cp "$top/samples/720-demo.ruf" "$top/samples/720-other.ruf" "$folder/"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$home"
}
trap cleanup EXIT

"$top/build/tools/radio-sim" --pty "$folder/radio" --model 720 --delay-ms 40 >"$home/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$home/sim.out" 2>/dev/null && break; sleep 0.05; done
grep -q ready "$home/sim.out" || { echo "radio-sim did not start:"; cat "$home/sim.out"; exit 1; }

# pictures SIZE [gui-screenshots options]: an X server of its own at SIZE
# with a window manager, and the pictures taken on it. The server names the
# display it took on the descriptor given. A white desktop behind the window:
# the drop-down list of Setup reaches beyond it.
pictures() {
  local size=$1
  shift
  rm -f "$home/openbox.ready"
  exec 3< <(exec Xvfb -displayfd 1 -screen 0 "${size}x24" -wr -nolisten tcp 2>"$home/xvfb.err")
  local server=$!
  pids+=($server)
  read -r -t 10 display <&3 || { echo "Xvfb did not start:"; cat "$home/xvfb.err"; exit 1; }
  export DISPLAY=:$display
  openbox --startup "touch $home/openbox.ready" >"$home/openbox.out" 2>&1 &
  local manager=$!
  pids+=($manager)
  for _ in $(seq 100); do [ -e "$home/openbox.ready" ] && break; sleep 0.05; done
  [ -e "$home/openbox.ready" ] || { echo "openbox did not start:"; cat "$home/openbox.out"; exit 1; }
  (cd "$folder" && QT_QPA_PLATFORM=xcb "$top/build/tools/gui-screenshots" "$top/docs/screenshots" "$folder/radio" \
    "$folder" "$@")
  kill "$manager" "$server" 2>/dev/null || true
  wait "$manager" "$server" 2>/dev/null || true
}

export HOME=$home
mkdir -p docs/screenshots
pictures 1024x768
# A dark theme, and twice the scale on a screen of 1280 by 1024.
pictures 1024x768 --dark dark-
export QT_SCALE_FACTOR=2
pictures 1280x1024 scale2-
unset QT_SCALE_FACTOR
