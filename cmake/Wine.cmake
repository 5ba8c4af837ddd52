# The Windows programs of a cross-build run under Wine: CTest starts every test, and
# GoogleTest's discovery, through the emulator set here. Headless (no display is looked
# for), quiet (WINEDEBUG=-all), in a Wine prefix of the build folder's own, made once when
# the folder is configured, so that a run neither reads nor changes the user's ~/.wine and
# no test pays for making one.
find_program(ZORLARIP_WINE NAMES wine64 wine REQUIRED)
find_program(ZORLARIP_WINEBOOT NAMES wineboot REQUIRED)
get_filename_component(wine_bin_dir ${ZORLARIP_WINE} DIRECTORY)
find_program(ZORLARIP_WINESERVER NAMES wineserver HINTS ${wine_bin_dir} /usr/lib/wine REQUIRED)

set(ZORLARIP_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(wine_run ${PROJECT_BINARY_DIR}/wine-run.sh)
file(CONFIGURE OUTPUT ${wine_run} @ONLY CONTENT [=[#!/bin/sh
# Runs a Windows program of this build under Wine, in the build's own prefix.
unset DISPLAY WAYLAND_DISPLAY
WINEPREFIX='@ZORLARIP_WINE_PREFIX@' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' \
  exec '@ZORLARIP_WINE@' "$@"
]=])
file(CHMOD ${wine_run} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

if(NOT EXISTS ${ZORLARIP_WINE_PREFIX}/system.reg)
  message(STATUS "Making the Wine prefix ${ZORLARIP_WINE_PREFIX}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            WINEPREFIX=${ZORLARIP_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
            ${ZORLARIP_WINEBOOT} --init
    RESULT_VARIABLE wineboot_result OUTPUT_QUIET ERROR_QUIET)
  # wineboot returns before the server has written the prefix out: wait for that.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${ZORLARIP_WINE_PREFIX} ${ZORLARIP_WINESERVER} -w)
  if(NOT wineboot_result EQUAL 0 OR NOT EXISTS ${ZORLARIP_WINE_PREFIX}/system.reg)
    message(FATAL_ERROR "wineboot could not make the Wine prefix ${ZORLARIP_WINE_PREFIX}")
  endif()
endif()

# Starts the build's Wine server, kept for 60 s after its last program, with Wine's own
# background programs (services, devices), or stops them all. They are started here with
# their output away from the caller's: a test's first Windows program would otherwise start
# them holding that test's output, and CTest would wait for them until the server ends.
set(ZORLARIP_WINE_SERVER ${PROJECT_BINARY_DIR}/wine-server.sh)
file(CONFIGURE OUTPUT ${ZORLARIP_WINE_SERVER} @ONLY CONTENT [=[#!/bin/sh
export WINEPREFIX='@ZORLARIP_WINE_PREFIX@'
case "$1" in
  start)
    # A server of this prefix that is running already (a run before this one) serves too.
    '@ZORLARIP_WINESERVER@' --persistent=60 </dev/null >/dev/null 2>&1
    unset DISPLAY WAYLAND_DISPLAY
    WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' '@ZORLARIP_WINE@' cmd /c exit </dev/null >/dev/null 2>&1 ;;
  stop) '@ZORLARIP_WINESERVER@' --kill </dev/null >/dev/null 2>&1; exit 0 ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
]=])
file(CHMOD ${ZORLARIP_WINE_SERVER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run})
