#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every example of the README and the manuals, run as typed against simulated
# radios: a block of commands that names ruf-flash, radio-sim or flash-update
# runs line by line in a folder of its own, each command must end as the
# table below expects (exit status 0 unless it says otherwise), and what a
# shown output promises must be there.
#
# What cannot exist here is stood in for, and said:
# - the radios' ports ttyUSB0, ttyUSB1 and /dev/ttyUSB0 are simulated radios
#   on pseudo-terminals in the example's folder (./ttyUSB0, ./ttyUSB1), and
#   so is ./radio where the example does not start its own;
# - the radios' network addresses are simulated radios on the loopback, each
#   on a port of its own (192.168.1.123:49152 takes passcode 12345, as its
#   example says), and so is 127.0.0.2:49152, which another program may hold;
# - /tmp/radio is a name in the example's folder, so that two runs never meet;
# - ~ is a folder of the test's;
# - "ports --wait" sees a made-up machine (FLASH_UPDATE_TEST_ROOT) into which
#   an FTDI adapter is plugged once the program waits;
# - the desktop program runs offscreen, and is ended by SIGTERM once it has
#   stood for a moment.
#   examples_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
for program in src/app/ruf-flash tools/radio-sim src/app/gui/flash-update; do
  [ -x "$build/$program" ] || { echo "FAIL: $build/$program was not built"; exit 1; }
done
command -v jq >/dev/null || { echo "FAIL: jq is missing (package jq): tools/setup.sh installs it"; exit 1; }

work=$(mktemp -d /tmp/flash-update-examples.XXXXXX)
radio_pids=()
cleanup() {
  for pid in "${radio_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Examples run in subshells of their own (their jobs are theirs): a failure
# is counted in a file.
fail() { echo "FAIL: $*"; echo >>"$work/failures"; }

export PATH=$build/src/app:$build/src/app/gui:$build/tools:$PATH
export HOME=$work/home QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
mkdir -p "$HOME/radio" "$work/radios"

# Waits up to 10 s for a line in a file that starts with the text.
await_line() {
  local file=$1 text=$2
  for _ in $(seq 100); do
    grep -q "^$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The simulated radios of the ports and addresses the examples name.
start_radio() {
  local log=$1; shift
  radio-sim "$@" >"$log" 2>&1 &
  radio_pids+=($!)
  await_line "$log" "radio-sim ready" || { echo "FAIL: radio-sim $* did not start: $(cat "$log")"; exit 1; }
}
for port in ttyUSB0 ttyUSB1 radio; do start_radio "$work/radios/$port.out" --pty "$work/radios/$port"; done
# Ports below the kernel's ephemeral range, which other tests draw from.
first_udp=$((20000 + RANDOM % 9000))
declare -A udp_port=([192.168.1.123:49152]=$first_udp [192.168.1.124:49153]=$((first_udp + 1))
                     [10.0.0.7:49152]=$((first_udp + 2)) [127.0.0.2:49152]=$((first_udp + 3)))
start_radio "$work/radios/udp1.out" --udp "127.0.0.2:$first_udp" --passcode 12345
start_radio "$work/radios/udp2.out" --udp "127.0.0.2:$((first_udp + 1))"
start_radio "$work/radios/udp3.out" --udp "127.0.0.2:$((first_udp + 2))"

# The files the examples name: the sample, and one that differs from it in
# three records (lines 11, 12 and 49), for the verify that shows them.
changed_record() {  # RECORD BYTE_INDEX: one data byte inverted, the checksum made right again
  local record=$1 at=$((9 + 2 * $2)) sum=0 i
  record=${record:0:at}$(printf '%02X' $((16#${record:at:2} ^ 0xFF)))${record:at+2}
  for ((i = 1; i + 2 < ${#record}; i += 2)); do sum=$((sum + 16#${record:i:2})); done
  echo "${record:0:${#record}-2}$(printf '%02X' $(((0x100 - (sum & 0xFF)) & 0xFF)))"
}
mkdir "$work/files"
cp "$source_dir/samples/720-demo.ruf" "$work/files/720-x.ruf"
cp "$source_dir/samples/720-demo.ruf" "$work/files/720-demo.ruf"
mapfile -t lines < <(tr -d '\r' <"$source_dir/samples/720-demo.ruf")
lines[10]=$(changed_record "${lines[10]}" 19)
lines[11]=$(changed_record "${lines[11]}" 0)
lines[48]=$(changed_record "${lines[48]}" 7)
printf '%s\r\n' "${lines[@]}" >"$work/files/720-y.ruf"

# What a command of an example must end with, when not exit status 0, and
# what its output must hold.
declare -A expect_status=(
  ["ruf-flash verify 720-y.ruf --port ttyUSB0"]=1
)
declare -A expect_output=(
  ["ruf-flash verify 720-y.ruf --port ttyUSB0"]=$'The radio\'s flash differs from the file at:\n  0x0F0010–0x0F003D (lines 11–12)\n  0x0F1049–0x0F1067 (line 49)'
  ["ruf-flash identify --port ttyUSB0"]=$'Model:           720 Merrow 720\nDSP version:     1.234\nExtended memory: no\nTakes files:     720*.ruf'
  ["ruf-flash program 720-x.ruf --port ttyUSB0 --json | grep '\"finished\"'"]='"event":"finished","exitStatus":0'
  ["ruf-flash program 720-x.ruf --port ttyUSB0 --json | jq -c 'select(.event == \"finished\")'"]='"event":"finished","exitStatus":0'
  ["ruf-flash ports --wait"]='FTDI FT232R USB UART, serial A50285BI (usb 0403:6001, ftdi_sio)'
  ["ruf-flash ports --wait 30        # ... then the one that appears when the cable is plugged in"]='FTDI FT232R USB UART, serial A50285BI (usb 0403:6001, ftdi_sio)'
  ["ruf-flash check   720-x.ruf      # looks at the file only"]='Result:        sound'
  ["ruf-flash check 720-x.ruf"]='Result:        sound'
)

# The example's names of what cannot exist here, as the folder has them.
map_names() {
  local c=$1 address
  c=${c//--port \/dev\/ttyUSB0/--port ./ttyUSB0}
  c=${c//--port ttyUSB0/--port ./ttyUSB0}
  c=${c//--port ttyUSB1/--port ./ttyUSB1}
  c=${c//\/tmp\/radio/./tmp-radio}
  for address in "${!udp_port[@]}"; do c=${c//$address/127.0.0.2:${udp_port[$address]}}; done
  echo "$c"
}

# A made-up machine with one serial port, into which an FTDI adapter is
# plugged once the program says that it waits.
plug_in_when_waiting() {  # ROOT OUTPUT
  local root=$1 output=$2 usb=pci0000:00/0000:00:14.0/usb1/1-1
  await_line "$output" "Waiting up to" || return
  mkdir -p "$root/sys/devices/$usb/1-1:1.0/ttyUSB0/tty/ttyUSB0" "$root/sys/bus/usb-serial/drivers/ftdi_sio"
  printf '0403\n' >"$root/sys/devices/$usb/idVendor"
  printf '6001\n' >"$root/sys/devices/$usb/idProduct"
  printf 'FTDI\n' >"$root/sys/devices/$usb/manufacturer"
  printf 'FT232R USB UART\n' >"$root/sys/devices/$usb/product"
  printf 'A50285BI\n' >"$root/sys/devices/$usb/serial"
  ln -s "$root/sys/bus/usb-serial/drivers/ftdi_sio" "$root/sys/devices/$usb/1-1:1.0/ttyUSB0/driver"
  ln -s "$root/sys/devices/$usb/1-1:1.0/ttyUSB0" "$root/sys/devices/$usb/1-1:1.0/ttyUSB0/tty/ttyUSB0/device"
  ln -s "$root/sys/devices/$usb/1-1:1.0/ttyUSB0/tty/ttyUSB0" "$root/sys/class/tty/ttyUSB0"
  : >"$root/dev/ttyUSB0"
  mkdir -p "$root/dev/serial/by-id"
  ln -s ../../ttyUSB0 "$root/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
}
made_up_machine() {  # ROOT
  local root=$1
  mkdir -p "$root/sys/devices/platform/serial8250/tty/ttyS0" "$root/sys/bus/platform/drivers/serial8250" \
    "$root/sys/class/tty" "$root/dev"
  printf '4\n' >"$root/sys/devices/platform/serial8250/tty/ttyS0/type"
  ln -s "$root/sys/bus/platform/drivers/serial8250" "$root/sys/devices/platform/serial8250/driver"
  ln -s "$root/sys/devices/platform/serial8250" "$root/sys/devices/platform/serial8250/tty/ttyS0/device"
  ln -s "$root/sys/devices/platform/serial8250/tty/ttyS0" "$root/sys/class/tty/ttyS0"
  : >"$root/dev/ttyS0"
}

# The desktop program of a line: offscreen, it must still stand after a
# moment, and end with 0 on SIGTERM (writing update.ini).
run_window() {  # COMMAND OUTPUT
  bash -c "$1" >"$2" 2>&1 &
  local pid=$! status
  sleep 1.5
  # bash runs the last command of the line in its own place.
  if [ "$(readlink "/proc/$pid/exe")" != "$build/src/app/gui/flash-update" ]; then
    wait "$pid"
    echo "ended before it was stopped: $(cat "$2")"
    return 1
  fi
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || echo "ended with $status on SIGTERM: $(cat "$2")"
  return "$status"
}

# Runs one example block; DOC names it in what is said.
examples=0
run_block() {  # DOC, then the block's lines as arguments
  local doc=$1; shift
  local dir=$work/block$((++examples)) shown=0 i=0 line command mapped status jobs_left
  mkdir "$dir"
  cp "$work"/files/*.ruf "$dir"
  ln -s "$build" "$dir/build"
  ln -s "$source_dir/samples" "$dir/samples"
  ln -s "$work/radios/ttyUSB0" "$dir/ttyUSB0"
  ln -s "$work/radios/ttyUSB1" "$dir/ttyUSB1"
  # grep reads a here-string, not a pipe: grep -q that stops at the first
  # match would leave printf writing into a closed pipe, and pipefail would
  # take that for no match.
  grep -q -- '--pty ./radio' <<<"$(printf '%s\n' "$@")" || ln -s "$work/radios/radio" "$dir/radio"
  grep -q '^\$ ' <<<"$(printf '%s\n' "$@")" && shown=1
  (
    cd "$dir" || exit 1
    for line in "$@"; do
      i=$((i + 1))
      if [ $shown -eq 1 ]; then
        [[ $line == '$ '* ]] || continue  # the output it shows
        command=${line#\$ }
      else
        command=$line
      fi
      mapped=$(map_names "$command")
      echo "  $command"
      [ "$mapped" != "$command" ] && echo "    as: $mapped"
      if [[ $command =~ ^(radio-sim|build/tools/radio-sim).*\&$ ]]; then
        # In the background, as typed; the next line waits for its ready line, as a person would.
        eval "${mapped%&} >sim$i.out 2>&1 &"
        await_line "sim$i.out" "radio-sim ready" || fail "$doc: $command did not start: $(cat "sim$i.out")"
        continue
      fi
      if [[ $command =~ (^|\&\& )flash-update ]]; then
        run_window "$mapped" "out$i" || fail "$doc: $command"
        continue
      fi
      if [[ $command =~ ports\ --wait ]]; then
        made_up_machine "$dir/machine$i"
        plug_in_when_waiting "$dir/machine$i" "out$i" &
        FLASH_UPDATE_TEST_ROOT=$dir/machine$i timeout 70 bash -c "$mapped" >"out$i" 2>&1 </dev/null
        status=$?
        wait $!
      elif [[ $command == kill\ %* ]]; then
        eval "$mapped"
        status=$?
        wait "${mapped#kill }"
      else
        timeout 60 bash -c "$mapped" >"out$i" 2>&1 </dev/null
        status=$?
      fi
      if [ "$status" -ne "${expect_status[$command]:-0}" ]; then
        fail "$doc: $command ended with $status, not ${expect_status[$command]:-0}:"
        sed 's/^/      /' "out$i"
      fi
      if [ -n "${expect_output[$command]:-}" ] && [[ $(cat "out$i") != *"${expect_output[$command]}"* ]]; then
        fail "$doc: $command did not show: ${expect_output[$command]}"
        sed 's/^/      /' "out$i"
      fi
    done
    jobs_left=$(jobs -p)
    [ -z "$jobs_left" ] || { kill $jobs_left; wait; }
  )
}

# The blocks of README.md (indented by four blanks) and of the manuals
# (between ``` lines, scdoc's escapes taken away), one a line to run_block.
blocks_of() {
  case $1 in
    *.md) awk '/^    / { sub(/^    /, ""); block = block (block == "" ? "" : "\n") $0; next }
               block != "" { print block; print "\036"; block = "" }
               END { if (block != "") { print block; print "\036" } }' "$1" ;;
    *.scd) awk '/^```/ { if (inside && block != "") { print block; print "\036" } inside = !inside; block = ""; next }
                inside { gsub(/\\\\/, "\001"); gsub(/\\/, ""); gsub(/\001/, "\\"); block = block (block == "" ? "" : "\n") $0 }' "$1" ;;
  esac
}

for doc in "$source_dir/README.md" "$source_dir"/docs/man/*.1.scd; do
  name=${doc#"$source_dir"/}
  block=()
  while IFS= read -r line; do
    if [ "$line" != $'\036' ]; then
      block+=("$line")
      continue
    fi
    if grep -qE '^(\$ )?((build/tools/|build/src/app/)?(ruf-flash|radio-sim)|flash-update)( |$)|&& flash-update' \
        <<<"$(printf '%s\n' "${block[@]}")"; then
      echo "$name:"
      run_block "$name" "${block[@]}"
    fi
    block=()
  done < <(blocks_of "$doc")
done

[ $examples -ge 10 ] || fail "only $examples example blocks found: the extraction misses some"
[ ! -s "$work/failures" ] || exit 1
echo "every example of the README and the manuals ran as typed ($examples blocks)"
