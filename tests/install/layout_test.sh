#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR, under two prefixes: the program's folder, its
# launcher, dirs.dat, the desktop entry and the icon theme's pictures.
#   layout_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/check_lib.sh" "$@"

for prefix in /usr /opt/zorlarip; do
  echo "-- prefix $prefix"
  dest=$STAGE/$(basename "$prefix")
  if ! DESTDIR=$dest cmake --install "$BUILD" --prefix "$prefix" >"$STAGE/install.log" 2>&1; then
    cat "$STAGE/install.log"
    fail "cmake --install failed"
    continue
  fi
  check_installed_tree "$dest$prefix" "$HERE/layout.txt" "$SOURCE/data/dirs.dat"
  # Nothing lands outside the prefix.
  outside=$(find "$dest" ! -type d ! -path "$dest$prefix/*")
  [ -z "$outside" ] || fail "installed outside $prefix: $outside"
done

((FAILED == 0)) && echo "install layout: all checks passed"
exit "$FAILED"
