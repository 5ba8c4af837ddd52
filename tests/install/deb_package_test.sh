#!/usr/bin/env bash
# The two packages that `cpack -G DEB` made as dpkg sees them: the program's control fields, the
# dependencies that cover every library the program needs, and its files, which must be the
# installed layout under /usr; the tag library's development package, its fields, its version
# (the library's), the dependencies of its command mp3-info, and its files.
#   deb_package_test.sh BUILD_DIR SOURCE_DIR LIBDIR
set -uo pipefail
source "$(dirname "$0")/check_lib.sh" "$@"
LIBDIR=${3:?library folder under the prefix}

# The packages of this run, made once by make_packages.sh (the CTest fixture install.packages).
OUT=$BUILD/packages
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^project(ZorlaRip VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")
library_version=$(sed -n 's/^set(MDLID3_VERSION \([0-9.]*\))/\1/p' "$SOURCE/id3/CMakeLists.txt")
made=$(cd "$OUT" && ls -- *.deb | LC_ALL=C sort | tr '\n' ' ')
[ "$made" = "libmdlid3-dev_${library_version}_${arch}.deb zorlarip_${version}_${arch}.deb " ] ||
  { fail "cpack made: $made"; exit 1; }

# The control fields every package needs.
#   check_control PACKAGE VERSION SECTION
check_control() {
  DEB=$OUT/${1}_${2}_${arch}.deb
  echo "-- $(basename "$DEB")"
  [ "$(field Package)" = "$1" ] || fail "Package is '$(field Package)'"
  [ "$(field Version)" = "$2" ] || fail "Version is '$(field Version)'"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
  [ "$(field Section)" = "$3" ] || fail "Section is '$(field Section)'"
  [ -n "$(field Maintainer)" ] || fail "no Maintainer"
  [ -n "$(field Description)" ] || fail "no Description"
}
field() { dpkg-deb -f "$DEB" "$1"; }

# Files: under /usr, nothing else, owned by root, with plain modes.
check_listing() {
  listing=$(dpkg-deb -c "$DEB")
  outside=$(echo "$listing" | awk '$6 != "./" && $6 !~ /^\.\/usr\// { print $6 }')
  [ -z "$outside" ] || fail "files outside /usr: $outside"
  echo "$listing" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "files not owned by root"
  echo "$listing" | awk '$1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" { bad = 1 } END { exit bad }' ||
    fail "unusual file modes: $(echo "$listing" | awk '$1 ~ /^-/ { print $1, $6 }')"
}

# The package names in the package's Depends, alternatives included, without their version
# conditions; then a check that they cover every library an executable of the package needs
# (found through the libraries this machine resolves it to).
read_depends() {
  depends=$(field Depends)
  echo "Depends: $depends"
  depends_names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
}
depends_on() { grep -Fxq -- "$1" <<<"$depends_names"; }
check_libraries_covered() {
  local exe=$1 needed lib path owner pkg
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || fail "readelf lists no libraries for $exe"
  for lib in $needed; do
    # "lib => /path (address)", or for the dynamic loader "/path/lib (address)".
    path=$(ldd "$exe" | awk -v lib="$lib" '
      $1 == lib && $3 ~ /^\// { print $3 }
      $1 ~ /^\// && substr($1, length($1) - length(lib)) == "/" lib { print $1 }')
    [ -n "$path" ] || { fail "$lib is not found on this machine"; continue; }
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
            dpkg -S "${path#/usr}" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null)
    pkg=${owner%%:*}
    [ -n "$pkg" ] || { fail "no package owns $path"; continue; }
    depends_on "$pkg" || fail "$lib comes from $pkg, which Depends does not name"
  done
  if readelf -d "$exe" | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "the packaged $exe carries a library path: $(readelf -d "$exe" | grep -E 'RPATH|RUNPATH')"
  fi
}

check_control zorlarip "$version" sound

# Dependencies: the program the shell layer falls back to, GLib (GIO, the shell layer's
# desktop associations), the Qt release it was built with (qt6-base-abi: the window calls
# into Qt's native interface), and a package for every library the executable needs.
read_depends
for pkg in xdg-utils libqt6widgets6 libglib2.0-0 qt6-base-abi; do
  depends_on "$pkg" || fail "does not depend on $pkg"
done
# Qt's Wayland plugin, so that the window runs natively on a Wayland desktop.
[ "$(field Recommends)" = "qt6-wayland" ] || fail "recommends '$(field Recommends)', not qt6-wayland"
dpkg-deb -x "$DEB" "$STAGE/root"
depends_on libmdlid3-dev && fail "the program's package depends on the library's"
check_libraries_covered "$STAGE/root/usr/lib/zorlarip/ZorlaRip"

check_listing
for exe in ZorlaRip zorlarip-get; do
  [ "$(echo "$listing" | awk -v exe="./usr/lib/zorlarip/$exe" '$6 == exe { print $1 }')" = -rwxr-xr-x ] ||
    fail "$exe is not mode 755"
done
check_installed_tree "$STAGE/root/usr" "$HERE/layout.txt" "$SOURCE/data/dirs.dat"

# The tag library's development package, at the library's version: a static archive whose
# debugging sections are stripped (the symbols stay), headers, CMake and pkg-config files, and
# mp3-info, whose runtime libraries are its only dependencies.
check_control libmdlid3-dev "$library_version" libdevel
read_depends
depends_on zorlarip && fail "libmdlid3-dev depends on the program's package"
check_listing
[ "$(echo "$listing" | awk '$6 == "./usr/bin/mp3-info" { print $1 }')" = -rwxr-xr-x ] ||
  fail "mp3-info is not mode 755"
dpkg-deb -x "$DEB" "$STAGE/dev"
check_libraries_covered "$STAGE/dev/usr/bin/mp3-info"
check_library_tree "$STAGE/dev/usr" "$LIBDIR"
archive=$STAGE/dev/usr/$LIBDIR/libmdlid3.a
readelf -S "$archive" | grep -q '\.debug_' && fail "the archive carries debugging sections"
symbols=$(nm -C "$archive" 2>/dev/null)
grep -Fq ' T mdlID3::ReadID3v2Tag(' <<<"$symbols" || fail "the archive does not define mdlID3::ReadID3v2Tag"
grep -Fxq 'prefix=/usr' "$STAGE/dev/usr/$LIBDIR/pkgconfig/mdlid3.pc" || fail "mdlid3.pc does not name the prefix /usr"

((FAILED == 0)) && echo "Debian package: all checks passed"
exit "$FAILED"
