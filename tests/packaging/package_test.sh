#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages with CPack from the build (whose programs
# have the package build's hardening flags), lists them, unpacks each into a
# folder of its own and runs its programs from there, validates the desktop
# files they hold, and has lintian check them: no tag but the overrides the
# packages carry, each with its reason.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1 source=$2 version=$3

if ! command -v dpkg-deb >/dev/null; then
  echo "SKIPPED: dpkg-deb is missing (package dpkg), so no Debian package can be built or read"
  exit 77
fi
for tool in lintian:lintian desktop-file-validate:desktop-file-utils appstreamcli:appstream xmllint:libxml2-utils \
  readelf:binutils; do
  command -v "${tool%%:*}" >/dev/null || { echo "FAIL: ${tool%%:*} is missing (package ${tool#*:}): tools/setup.sh installs it"; exit 1; }
done

work=$(mktemp -d /tmp/flash-update-package.XXXXXX)
lintian_pid=
cleanup() {
  [ -n "$lintian_pid" ] && kill "$lintian_pid" 2>/dev/null && wait "$lintian_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the packages"
  exit 1
fi
arch=$(dpkg --print-architecture)
declare -A deb=([ruf-flash]=$work/out/ruf-flash_${version}_$arch.deb [flash-update]=$work/out/flash-update_${version}_$arch.deb)
for package in ruf-flash flash-update; do
  [ -f "${deb[$package]}" ] || { ls "$work/out"; echo "FAIL: no $(basename "${deb[$package]}")"; exit 1; }
done
# lintian takes the longest: it runs while the rest is checked.
lintian --pedantic -I "${deb[ruf-flash]}" "${deb[flash-update]}" >"$work/lintian.out" 2>"$work/lintian.err" &
lintian_pid=$!

# What each package holds, and nothing of the build's own tools, tests or
# benchmarks.
declare -A expected
expected[ruf-flash]="/usr/bin/ruf-flash /usr/bin/radio-sim
  /usr/share/man/man1/ruf-flash.1.gz /usr/share/man/man1/radio-sim.1.gz
  /usr/share/bash-completion/completions/ruf-flash
  /usr/lib/udev/rules.d/60-flash-update.rules
  /usr/share/doc/ruf-flash/README.md /usr/share/doc/ruf-flash/JSON.md
  /usr/share/doc/ruf-flash/examples/720-demo.ruf
  /usr/share/doc/ruf-flash/copyright /usr/share/doc/ruf-flash/changelog.gz
  /usr/share/lintian/overrides/ruf-flash"
expected[flash-update]="/usr/bin/flash-update /usr/share/man/man1/flash-update.1.gz
  /usr/share/applications/flash-update.desktop /usr/share/mime/packages/flash-update.xml
  /usr/share/metainfo/example.halvern.flash_update.metainfo.xml
  /usr/share/doc/flash-update/copyright /usr/share/doc/flash-update/changelog.gz
  /usr/share/lintian/overrides/flash-update"
for size in 16 24 32 48 64 128 256; do
  expected[flash-update]+=" /usr/share/icons/hicolor/${size}x${size}/apps/flash-update.png"
done
for package in ruf-flash flash-update; do
  dpkg-deb -c "${deb[$package]}" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/$package.contents"
  for path in ${expected[$package]}; do
    grep -qxF "$path" "$work/$package.contents" || fail "$package lacks $path"
  done
  if grep -E '/(draw-icons|make-samples|make-bench-file|gui-screenshots|[a-z_]+_(test|tests|bench|replay))$' \
    "$work/$package.contents"; then
    fail "$package holds programs of the build only"
  fi
done
# Each file in one package only: the two install side by side.
sort "$work/ruf-flash.contents" "$work/flash-update.contents" | grep -v '/$' | uniq -d >"$work/both"
[ -s "$work/both" ] && fail "files in both packages: $(xargs <"$work/both")"

# The control fields: the names and the version of the build; the command
# line without the window's libraries, the window with them and ruf-flash.
for package in ruf-flash flash-update; do
  [ "$(dpkg-deb -f "${deb[$package]}" Package)" = "$package" ] || fail "Package: $(dpkg-deb -f "${deb[$package]}" Package)"
  [ "$(dpkg-deb -f "${deb[$package]}" Version)" = "$version" ] || fail "$package Version: $(dpkg-deb -f "${deb[$package]}" Version)"
done
depends=$(dpkg-deb -f "${deb[ruf-flash]}" Depends)
for library in libc6 libstdc++6 libqt6core6; do
  [[ $depends == *"$library"* ]] || fail "ruf-flash Depends lacks $library: $depends"
done
[[ $depends == *libqt6gui6* || $depends == *libqt6widgets6* || $depends == *qt6-qpa-plugins* ]] &&
  fail "ruf-flash depends on the window's libraries: $depends"
depends=$(dpkg-deb -f "${deb[flash-update]}" Depends)
for library in "ruf-flash (= $version)" libqt6widgets6 qt6-qpa-plugins; do
  [[ $depends == *"$library"* ]] || fail "flash-update Depends lacks $library: $depends"
done

# The programs run from the unpacked trees, each package's alone; none has
# the compiler's .comment section.
cd "$work" || exit 1
for package in ruf-flash flash-update; do
  dpkg-deb -x "${deb[$package]}" "$work/$package" || { echo "FAIL: dpkg-deb -x $package"; exit 1; }
done
for program in ruf-flash/ruf-flash ruf-flash/radio-sim flash-update/flash-update; do
  binary=$work/${program%/*}/usr/bin/${program#*/}
  shown=$("$binary" --version 2>&1)
  [ "$(head -n 1 <<<"$shown")" = "${program#*/} $version" ] || fail "${program#*/} --version said: $shown"
  grep -qF GPL-3.0-or-later <<<"$shown" || fail "${program#*/} --version names no licence: $shown"
  readelf -S "$binary" | grep -qF .comment && fail "${program#*/} has a .comment section"
done
# The manuals' examples run with the sample the package installs.
report=$("$work/ruf-flash/usr/bin/ruf-flash" check "$work/ruf-flash/usr/share/doc/ruf-flash/examples/720-demo.ruf" 2>&1)
status=$?
[ $status -eq 0 ] || fail "ruf-flash check of the installed demo file ended with $status"
grep -q '^Result: *sound$' <<<"$report" || fail "ruf-flash check of the installed demo file said: $report"
# None of that wrote settings or a trace.
[ ! -e "$work/update.ini" ] && [ ! -e "$work/comms.txt" ] || fail "a settings file or trace was written"

# The desktop files as installed.
gui=$work/flash-update/usr/share
desktop-file-validate "$gui/applications/flash-update.desktop" >"$work/validate.out" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/validate.out")"
appstreamcli validate --no-net "$gui/metainfo/example.halvern.flash_update.metainfo.xml" >"$work/validate.out" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/validate.out")"
xmllint --noout "$gui/mime/packages/flash-update.xml" 2>"$work/validate.out" || fail "xmllint: $(cat "$work/validate.out")"

# lintian: no tag at all; the overrides hide only what they give a reason for.
wait "$lintian_pid"
status=$?
lintian_pid=
if [ $status -ne 0 ] || [ -s "$work/lintian.out" ]; then
  fail "lintian (exit $status): $(cat "$work/lintian.out" "$work/lintian.err")"
fi
for package in ruf-flash flash-update; do
  overrides=$work/$package/usr/share/lintian/overrides/$package
  # Every override follows a comment that says why.
  awk '/^#/ { reason = 1; next } /^$/ { reason = 0; next } !reason { print; bad = 1 } END { exit bad }' "$overrides" ||
    fail "$package has an override without its reason"
done

if [ $failures -ne 0 ]; then
  echo "$failures failed; the packages hold:"
  cat "$work/ruf-flash.contents" "$work/flash-update.contents"
  exit 1
fi
echo "ruf-flash and flash-update hold their expected files, their programs run, and lintian is content"
