#!/bin/sh
# Installs every Debian 12 package that building, running and testing the suite needs.
# Safe to run again: apt skips what is already there.
set -e
PACKAGES="
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6printsupport6 qt6-qpa-plugins
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  fonts-pc fonts-dejavu-core
  lrzsz socat expect tcl ifcico telnet
  libsodium-dev
  zip unzip multimail
  libtelnet-dev
  libvterm-dev ansilove
  poppler-utils
  arj nomarch xdg-utils desktop-file-utils
  xauth
"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
