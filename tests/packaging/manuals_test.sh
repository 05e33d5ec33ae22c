#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manuals render without a warning, have the sections a reader looks for,
# and name every command and option that the programs' --help lists.
#   manuals_test.sh BUILD_DIR
set -uo pipefail
build=$1
command -v man >/dev/null || { echo "FAIL: man is missing (package man-db): tools/setup.sh installs it"; exit 1; }
# man-db's sandbox is of no use on our own files, and some containers refuse it.
export MAN_DISABLE_SECCOMP=1 MANWIDTH=1000 LC_ALL=C.UTF-8

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d /tmp/flash-update-manuals.XXXXXX)
trap 'rm -rf "$work"' EXIT

declare -A binary=(
  [ruf-flash]=$build/src/app/ruf-flash
  [radio-sim]=$build/tools/radio-sim
  [flash-update]=$build/src/app/gui/flash-update
)
for program in ruf-flash radio-sim flash-update; do
  page=$build/packaging/man/$program.1
  [ -f "$page" ] || { fail "$page was not built"; continue; }
  if ! man --warnings -l "$page" >"$work/$program.txt" 2>"$work/$program.err"; then
    fail "man -l $program.1 failed: $(cat "$work/$program.err")"
    continue
  fi
  [ -s "$work/$program.err" ] && fail "$program.1 renders with warnings: $(cat "$work/$program.err")"
  text=$work/$program.txt
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$text" || fail "$program.1 has no section $section"
  done
  for file in update.ini comms.txt; do
    grep -qF "$file" "$text" || fail "$program.1 never names $file"
  done
  # Every option of --help, as a word of its own in the manual.
  (cd "$work" && "${binary[$program]}" --help) >"$work/$program.help" 2>&1 || fail "$program --help failed"
  options=$(grep -oE '(^|[ ,|[])--[a-z][a-z-]*' "$work/$program.help" | grep -oE -- '--[a-z-]+' | sort -u)
  [ -n "$options" ] || fail "$program --help lists no option"
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$text" || fail "$program.1 does not describe $option"
  done
done

for command in program verify test identify check ports; do
  grep -qE "^ +$command( |$)" "$work/ruf-flash.txt" || fail "ruf-flash.1 does not describe the command $command"
done
for status in 0 1 2 3 4 64 130; do
  grep -qxE " +$status" "$work/ruf-flash.txt" || fail "ruf-flash.1 does not explain exit status $status"
done

[ $failures -eq 0 ] || exit 1
echo "3 manuals render cleanly and describe every option of --help"
