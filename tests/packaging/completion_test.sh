#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What bash completes after "ruf-flash", word by word, in a folder with a
# RUF file, another file and a folder, with a ruf-flash that lists one port.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$(readlink -f "$1")
framework=/usr/share/bash-completion/bash_completion
if [ ! -f "$framework" ]; then
  echo "FAIL: $framework is missing (package bash-completion): tools/setup.sh installs it"
  exit 1
fi

work=$(mktemp -d /tmp/flash-update-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/dir" "$work/files"
printf '#!/bin/sh\necho "/dev/ttyUSB7  usb 0403:6001  FTDI FT232R (ftdi_sio)"\n' >"$work/bin/ruf-flash"
chmod +x "$work/bin/ruf-flash"
touch "$work/files/720-x.ruf" "$work/files/notes.txt" "$work/files/-740.ruf"
mkdir "$work/files/old"

export PATH=$work/bin:$PATH LC_ALL=C
cd "$work/files" || exit 1
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion" && declare -F _ruf_flash >/dev/null || { echo "FAIL: $completion defines no _ruf_flash"; exit 1; }

# The words bash would offer for the line, sorted, separated by blanks.
offered() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _ruf_flash ruf-flash "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

failures=0
while IFS='|' read -r line expected; do
  [ -z "$line" ] && continue
  got=$(offered "$line")
  [ "$got" = "$expected" ] || { echo "FAIL: '$line' offered '$got', not '$expected'"; failures=$((failures + 1)); }
done <<'CASES'
ruf-flash |check identify ports program test verify
ruf-flash ve|verify
ruf-flash id|identify
ruf-flash --|-- --bind --check-errors --erase --help --ignore-errors --json --no-verify --passcode --port --quiet --slot --udp --verbose --version --wait
ruf-flash identify |
ruf-flash identify --js|--json
ruf-flash identify --port |./-740.ruf ./720-x.ruf ./notes.txt ./old /dev/ttyUSB7
ruf-flash program 720-x.ruf --port /dev/ttyUSB7 --port |./-740.ruf ./720-x.ruf ./notes.txt ./old /dev/ttyUSB7
ruf-flash program 720-x.ruf --port /dev/ttyUSB7 --udp 10.0.0.2:5000 |
ruf-flash program |720-x.ruf old
ruf-flash program --port /dev/ttyUSB7 |720-x.ruf old
ruf-flash program 720-x.ruf |
ruf-flash program 720-x.ruf --sl|--slot
ruf-flash program 720-x.ruf --slot |1 2 3 4 5 6 cancel
ruf-flash program 720-x.ruf --no|--no-verify
ruf-flash verify 720-x.ruf --no|
ruf-flash program 720-x.ruf --udp |
ruf-flash --port |./-740.ruf ./720-x.ruf ./notes.txt ./old /dev/ttyUSB7
ruf-flash --port 7|./720-x.ruf
ruf-flash --port ./o|./old
ruf-flash --port ../files/n|../files/notes.txt
ruf-flash ports --|-- --help --version --wait
ruf-flash check 720-x.ruf --|-- --help --version
ruf-flash identify --|-- --bind --check-errors --help --json --passcode --port --quiet --udp --verbose --version
ruf-flash verify 720-x.ruf --|-- --bind --check-errors --help --ignore-errors --json --passcode --port --quiet --slot --udp --verbose --version
ruf-flash program 720-x.ruf --q|--quiet
ruf-flash identify --ve|--verbose --version
ruf-flash check 720-x.ruf --q|
ruf-flash program -q 720-x.ruf --port |./-740.ruf ./720-x.ruf ./notes.txt ./old /dev/ttyUSB7
ruf-flash test 720-x.ruf --e|--erase
ruf-flash program 720-x.ruf --e|
ruf-flash check -- -|-740.ruf
ruf-flash ports |
ruf-flash ports --wait |
ruf-flash ports --wait 3|
CASES

[ $failures -eq 0 ] || exit 1
echo "ruf-flash completes its commands, options, values and files"
