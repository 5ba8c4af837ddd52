#!/usr/bin/env bash
# Installs the Debian packages one use of the project needs. Idempotent: packages already
# present are not fetched again. When another program holds the package manager's lock,
# each step waits for it (up to LOCK_WAIT seconds, default 600) rather than failing at once.
#
# usage: scripts/install-deps.sh [all | demo | demo-wayland]
#   all           the builds, every test, the benchmarks and both demos (the test command)
#   demo          the program's build, the stand-in site, a virtual X screen and the tools
#                 that drive it and take its pictures (scripts/run.sh)
#   demo-wayland  the program's build, the stand-in site, a headless Wayland compositor and
#                 the accessibility bus that drives the window there
#                 (ZORLARIP_DEMO_WAYLAND=1 scripts/run.sh)
set -euo pipefail
usage="usage: scripts/install-deps.sh [all | demo | demo-wayland]"
LOCK_WAIT=${LOCK_WAIT:-600}

# What builds the window program, zorlarip-get, mp3-info and the stand-in site.
BUILD=(
  build-essential cmake make ninja-build pkgconf
  qt6-base-dev qt6-base-private-dev libwayland-dev libgl-dev
  libcurl4-openssl-dev libcpp-httplib-dev libglib2.0-dev shared-mime-info libssl-dev
)
DEMO_X11=(xvfb x11-apps netpbm xdotool fonts-dejavu-core)
DEMO_WAYLAND=(weston qt6-wayland dbus at-spi2-core gir1.2-atspi-2.0 python3-gi fonts-dejavu-core)
# The suites, the other builds, the benchmarks and the package checks. xfsprogs and
# btrfs-progs make the small file-system images the tests of block sharing write to.
TESTS=(
  openssl libgtest-dev libgmock-dev libbenchmark-dev libtag1-dev
  clang libclang-rt-14-dev
  xauth xdg-utils desktop-file-utils dpkg-dev lintian appstream libxcb1-dev
  g++-mingw-w64-x86-64-posix googletest wine64 wine
  xfsprogs btrfs-progs
)

case "${1:-all}" in
  all) PACKAGES=("${BUILD[@]}" "${DEMO_X11[@]}" "${DEMO_WAYLAND[@]}" "${TESTS[@]}") ;;
  demo) PACKAGES=("${BUILD[@]}" "${DEMO_X11[@]}") ;;
  demo-wayland) PACKAGES=("${BUILD[@]}" "${DEMO_WAYLAND[@]}") ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A package named in two sets is asked for once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk 'NF && !seen[$0]++')
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  APT=(env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$LOCK_WAIT")
  $SUDO "${APT[@]}" update -qq
  $SUDO "${APT[@]}" install -y -qq "${missing[@]}"
fi
