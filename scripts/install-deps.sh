#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and the demo need.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

PACKAGES=(
  build-essential cmake make ninja-build pkgconf
  qt6-base-dev qt6-base-private-dev libwayland-dev libgl-dev
  libcurl4-openssl-dev libcpp-httplib-dev libglib2.0-dev shared-mime-info libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev libtag1-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-apps xdg-utils fonts-dejavu-core netpbm xdotool
  desktop-file-utils dpkg-dev lintian appstream libxcb1-dev
  dbus at-spi2-core gir1.2-atspi-2.0 python3-gi weston qt6-wayland
  g++-mingw-w64-x86-64-posix googletest wine64 wine
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
