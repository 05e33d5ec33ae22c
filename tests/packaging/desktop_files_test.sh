#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry and the software centre's metainfo pass their validators,
# and the metainfo names the desktop entry and the version of the build.
#   desktop_files_test.sh DESKTOP_FILE METAINFO_FILE VERSION
set -uo pipefail
desktop=$1 metainfo=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream; do
  command -v "${tool%%:*}" >/dev/null || { echo "FAIL: ${tool%%:*} is missing (package ${tool#*:}): tools/setup.sh installs it"; exit 1; }
done

desktop-file-validate "$desktop" || fail "desktop-file-validate $(basename "$desktop")"
# No network here: the URLs are not fetched.
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $(basename "$metainfo")"
grep -qF "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $(basename "$desktop")"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -qF "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "the metainfo names no licence"

[ $failures -eq 0 ] || exit 1
echo "the desktop entry and the metainfo are valid"
