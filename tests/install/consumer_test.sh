#!/usr/bin/env bash
# The tag library as another program uses it: `cmake --install --component devel` into a
# temporary DESTDIR, then a small program (tests/install/consumer/) built against what was
# installed, once through find_package(mdlID3) and once through pkg-config, and run on a
# fixture. The program includes <mdlID3/id3.h>, which only the installed tree has.
#   consumer_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER LIBDIR
set -uo pipefail
source "$(dirname "$0")/check_lib.sh" "$@"
CXX=${3:?compiler} LIBDIR=${4:?library folder under the prefix}
ROOT=$STAGE/root
PREFIX=$ROOT/usr
CONSUMER=$HERE/consumer
EXPECTED="Title: Nightcall
Artist: The Zorla Band
ID3v2: 3
version 1 layer 3, 128 kbit/s, 44100 Hz, Joint stereo"

if ! DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr --component devel >"$STAGE/install.log" 2>&1; then
  cat "$STAGE/install.log"
  fail "cmake --install --component devel failed"
  exit 1
fi
check_library_tree "$PREFIX" "$LIBDIR"

run_consumer() {
  local how=$1 program=$2 output
  output=$("$program" "$CONSUMER/song.mp3" 2>&1) || fail "$how: the consumer failed: $output"
  [ "$output" = "$EXPECTED" ] || fail "$how: the consumer printed:
$output"
}

echo "-- find_package"
if cmake -S "$CONSUMER" -B "$STAGE/cmake-build" -DCMAKE_CXX_COMPILER="$CXX" \
     -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF >"$STAGE/cmake.log" 2>&1 &&
   cmake --build "$STAGE/cmake-build" >>"$STAGE/cmake.log" 2>&1; then
  run_consumer find_package "$STAGE/cmake-build/consumer"
else
  cat "$STAGE/cmake.log"
  fail "the consumer does not build through find_package"
fi

echo "-- pkg-config"
# The sysroot puts the .pc file's /usr paths under the staging folder.
pc() { PKG_CONFIG_LIBDIR=$PREFIX/$LIBDIR/pkgconfig PKG_CONFIG_SYSROOT_DIR=$ROOT pkg-config "$@"; }
[ "$(pc --modversion mdlid3)" = "$(sed -n 's/^set(MDLID3_VERSION \([0-9.]*\))/\1/p' "$SOURCE/id3/CMakeLists.txt")" ] ||
  fail "pkg-config gives version '$(pc --modversion mdlid3)'"
if flags=$(pc --cflags --libs mdlid3) &&
   # shellcheck disable=SC2086 # the flags are words
   "$CXX" -std=c++20 "$CONSUMER/main.cpp" $flags -o "$STAGE/pc-consumer" >"$STAGE/pc.log" 2>&1; then
  run_consumer pkg-config "$STAGE/pc-consumer"
else
  echo "flags: ${flags:-}"
  cat "$STAGE/pc.log"
  fail "the consumer does not build through pkg-config"
fi

((FAILED == 0)) && echo "library consumer: all checks passed"
exit "$FAILED"
