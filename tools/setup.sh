#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build and the tests need. Quiet when all of
# them are present already; safe to run any number of times.
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  qt6-base-dev
  # the command lines of ruf-flash and radio-sim
  libcli11-dev
  qt6-qpa-plugins
  fonts-dejavu-core
  srecord
  xvfb
  xdotool
  # a window manager, so that the screenshots show title bars and captions
  openbox
  clang
  libclang-rt-14-dev
  # the layout and the code checks of ./test (tools/lint.sh)
  clang-format
  clang-tidy
  # the manuals, the desktop files and the Debian package, and their checks
  scdoc
  man-db
  appstream
  desktop-file-utils
  # the MIME type of .ruf files: its XML and the database it goes into
  libxml2-utils
  shared-mime-info
  bash-completion
  # the manual's example that reads ruf-flash's JSON events
  jq
  dpkg-dev
  file
  # the packages' check, as Debian checks a package
  lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
