#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry, the software centre's metainfo and the MIME type of
# .ruf files pass their validators; the metainfo names the desktop entry and
# the version of the build; a .ruf file is of the type the desktop entry opens,
# and is handed to it as the desktop's file.
#   desktop_files_test.sh DESKTOP_FILE METAINFO_FILE MIME_FILE VERSION
set -uo pipefail
desktop=$1 metainfo=$2 mime=$3 version=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream xmllint:libxml2-utils \
  update-mime-database:shared-mime-info; do
  command -v "${tool%%:*}" >/dev/null || { echo "FAIL: ${tool%%:*} is missing (package ${tool#*:}): tools/setup.sh installs it"; exit 1; }
done

desktop-file-validate "$desktop" || fail "desktop-file-validate $(basename "$desktop")"
# No network here: the URLs are not fetched.
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $(basename "$metainfo")"
grep -qF "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $(basename "$desktop")"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -qF "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "the metainfo names no licence"

xmllint --noout "$mime" || fail "xmllint $(basename "$mime")"
# The type as the desktop's MIME database sees it, built in a folder of ours
# (named as the data home, so that the tool finds nothing to warn of).
work=$(mktemp -d /tmp/flash-update-mime.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mime/packages" && cp "$mime" "$work/mime/packages/"
if XDG_DATA_HOME=$work update-mime-database "$work/mime" 2>"$work/errors" && [ ! -s "$work/errors" ]; then
  type=$(grep -F ':*.ruf' "$work/mime/globs2" | cut -d : -f 2)
  [ -n "$type" ] || fail "no MIME type has the pattern *.ruf"
  grep -qxF "MimeType=$type;" "$desktop" || fail "the desktop entry does not open $type"
  grep -qF "<mediatype>$type</mediatype>" "$metainfo" || fail "the metainfo does not name $type"
else
  fail "update-mime-database: $(cat "$work/errors")"
fi
# The file opened, as the desktop's own: not an argument that turns checking off.
grep -qxF 'Exec=flash-update --desktop %f' "$desktop" || fail "the desktop entry does not start flash-update --desktop %f"

[ $failures -eq 0 ] || exit 1
echo "the desktop entry, the metainfo and the MIME type are valid and agree"
