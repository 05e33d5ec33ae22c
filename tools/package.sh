#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages as a distribution would: a build of their
# programs only (no tests, fuzzers' replays or benchmarks), with Debian's
# hardening flags, then packed by CPack:
#   tools/package.sh [DIR]   (default build-package)
# writes DIR/ruf-flash_VERSION_ARCH.deb and DIR/flash-update_VERSION_ARCH.deb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-package}
"$top/tools/build.sh" "$dir" -DFLASH_UPDATE_TESTS=OFF -DFLASH_UPDATE_HARDENING=ON -DFLASH_UPDATE_LINE_TABLES_ONLY=OFF
cd "$top/$dir"
cpack --config CPackConfig.cmake >cpack.log || { cat cpack.log; exit 1; }
ls -1 "$top/$dir"/*.deb
