#!/usr/bin/env bash
# `cmake --install` of each component into a temporary DESTDIR, under two prefixes: the
# program (its folder, launcher, dirs.dat, desktop entry, metainfo, icon theme's pictures,
# manual page and documents) and the tag library's development files.
#   layout_test.sh BUILD_DIR SOURCE_DIR LIBDIR
set -uo pipefail
source "$(dirname "$0")/check_lib.sh" "$@"
LIBDIR=${3:?library folder under the prefix}

for prefix in /usr /opt/zorlarip; do
  for component in program devel; do
    echo "-- prefix $prefix, component $component"
    dest=$STAGE/$(basename "$prefix")-$component
    if ! DESTDIR=$dest cmake --install "$BUILD" --prefix "$prefix" --component "$component" \
         >"$STAGE/install.log" 2>&1; then
      cat "$STAGE/install.log"
      fail "cmake --install failed"
      continue
    fi
    if [ "$component" = program ]; then
      check_installed_tree "$dest$prefix" "$HERE/layout.txt" "$SOURCE/data/dirs.dat"
    else
      check_library_tree "$dest$prefix" "$LIBDIR"
      # The pkg-config file names the prefix installed to.
      grep -Fxq "prefix=$prefix" "$dest$prefix/$LIBDIR/pkgconfig/mdlid3.pc" ||
        fail "mdlid3.pc does not name the prefix $prefix"
    fi
    # Nothing lands outside the prefix.
    outside=$(find "$dest" ! -type d ! -path "$dest$prefix/*")
    [ -z "$outside" ] || fail "installed outside $prefix: $outside"
  done
done

((FAILED == 0)) && echo "install layout: all checks passed"
exit "$FAILED"
