#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with CPack, lists it, unpacks it into a folder of
# its own and runs the programs from there.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1 source=$2 version=$3

if ! command -v dpkg-deb >/dev/null; then
  echo "SKIPPED: dpkg-deb is missing (package dpkg), so no Debian package can be built or read"
  exit 77
fi

work=$(mktemp -d /tmp/flash-update-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
deb=$work/out/flash-update_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  ls "$work/out"
  echo "FAIL: no $(basename "$deb")"
  exit 1
fi

# What the package holds.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
expected=(
  /usr/bin/flash-update /usr/bin/ruf-flash /usr/bin/radio-sim
  /usr/share/applications/flash-update.desktop /usr/share/mime/packages/flash-update.xml
  /usr/share/metainfo/example.halvern.flash_update.metainfo.xml
  /usr/share/man/man1/flash-update.1.gz /usr/share/man/man1/ruf-flash.1.gz /usr/share/man/man1/radio-sim.1.gz
  /usr/share/bash-completion/completions/ruf-flash
  /usr/lib/udev/rules.d/60-flash-update.rules
  /usr/share/doc/flash-update/copyright /usr/share/doc/flash-update/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/flash-update.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
# Nothing of the build's own tools, tests or benchmarks.
if grep -E '/(draw-icons|make-samples|gui-screenshots|[a-z_]+_test)$' "$work/contents"; then
  fail "the package holds programs of the build only"
fi

# The control fields: the version of the build, and the libraries that
# dpkg-shlibdeps found.
[ "$(dpkg-deb -f "$deb" Package)" = flash-update ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# The programs run from the unpacked tree.
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
cd "$work" || exit 1
for program in flash-update ruf-flash radio-sim; do
  shown=$("$root/usr/bin/$program" --version 2>&1)
  [ "$(head -n 1 <<<"$shown")" = "$program $version" ] || fail "$program --version said: $shown"
  grep -qF GPL-3.0-or-later <<<"$shown" || fail "$program --version names no licence: $shown"
done
report=$("$root/usr/bin/ruf-flash" check "$source/samples/720-demo.ruf" 2>&1)
status=$?
[ $status -eq 0 ] || fail "ruf-flash check of the demo file ended with $status"
grep -q '^Result: *sound$' <<<"$report" || fail "ruf-flash check of the demo file said: $report"
# None of that wrote settings or a trace.
[ ! -e "$work/update.ini" ] && [ ! -e "$work/comms.txt" ] || fail "a settings file or trace was written"

if [ $failures -ne 0 ]; then
  echo "$failures failed; the package holds:"
  cat "$work/contents"
  exit 1
fi
echo "the package $(basename "$deb") holds ${#expected[@]} expected files, and its programs run"
