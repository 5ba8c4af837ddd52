#!/usr/bin/env bash
# `cpack -G DEB`, then the package as dpkg sees it: its control fields, the dependencies that
# cover every library the program needs, and its files, which must be the installed layout
# under /usr.
#   deb_package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/check_lib.sh" "$@"

if ! cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$STAGE/out" >"$STAGE/cpack.log" 2>&1; then
  cat "$STAGE/cpack.log"
  fail "cpack failed"
  exit 1
fi
shopt -s nullglob
debs=("$STAGE"/out/*.deb)
((${#debs[@]} == 1)) || { fail "cpack made ${#debs[@]} packages"; exit 1; }
DEB=${debs[0]}
echo "-- $(basename "$DEB")"

field() { dpkg-deb -f "$DEB" "$1"; }
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^project(ZorlaRip VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")
[ "$(basename "$DEB")" = "zorlarip_${version}_${arch}.deb" ] || fail "package file named $(basename "$DEB")"
[ "$(field Package)" = zorlarip ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Dependencies: the program the shell layer falls back to, GLib (GIO, the shell layer's
# desktop associations), and a package for every library the executable needs (found
# through the libraries this machine resolves it to).
depends=$(field Depends)
echo "Depends: $depends"
# The package names in Depends, alternatives included, without their version conditions.
depends_names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
depends_on() { grep -Fxq -- "$1" <<<"$depends_names"; }
for pkg in xdg-utils libqt6widgets6 libglib2.0-0; do
  depends_on "$pkg" || fail "does not depend on $pkg"
done
dpkg-deb -x "$DEB" "$STAGE/root"
EXE=$STAGE/root/usr/lib/zorlarip/ZorlaRip
needed=$(readelf -d "$EXE" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf lists no libraries for the executable"
for lib in $needed; do
  path=$(ldd "$EXE" | awk -v lib="$lib" '$1 == lib && $3 ~ /^\// { print $3 }')
  [ -n "$path" ] || { fail "$lib is not found on this machine"; continue; }
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
          dpkg -S "${path#/usr}" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null)
  pkg=${owner%%:*}
  [ -n "$pkg" ] || { fail "no package owns $path"; continue; }
  depends_on "$pkg" || fail "$lib comes from $pkg, which Depends does not name"
done
if readelf -d "$EXE" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  fail "the packaged executable carries a library path: $(readelf -d "$EXE" | grep -E 'RPATH|RUNPATH')"
fi

# Files: the installed layout under /usr, nothing else, owned by root, with plain modes.
listing=$(dpkg-deb -c "$DEB")
outside=$(echo "$listing" | awk '$6 != "./" && $6 !~ /^\.\/usr\// { print $6 }')
[ -z "$outside" ] || fail "files outside /usr: $outside"
echo "$listing" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "files not owned by root"
echo "$listing" | awk '$1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" { bad = 1 } END { exit bad }' ||
  fail "unusual file modes: $(echo "$listing" | awk '$1 ~ /^-/ { print $1, $6 }')"
[ "$(echo "$listing" | awk '$6 == "./usr/lib/zorlarip/ZorlaRip" { print $1 }')" = -rwxr-xr-x ] ||
  fail "the executable is not mode 755"
check_installed_tree "$STAGE/root/usr" "$HERE/layout.txt" "$SOURCE/data/dirs.dat"

((FAILED == 0)) && echo "Debian package: all checks passed"
exit "$FAILED"
