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
# Runs a Windows program of this build under Wine, in the build's own prefix. Where no Wine
# server runs for the prefix yet, one is started first, kept for 60 s after its last program,
# with Wine's own background programs (services, devices), all with their output away from
# the caller's: the program would otherwise start them holding the caller's output, and a
# caller that reads it to the end (CTest, GoogleTest's discovery) would wait for them until
# the server ends.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX='@ZORLARIP_WINE_PREFIX@' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
if '@ZORLARIP_WINESERVER@' --persistent=60 </dev/null >/dev/null 2>&1; then
  '@ZORLARIP_WINE@' cmd /c exit </dev/null >/dev/null 2>&1
fi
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

# Stops the build's Wine server and Wine's background programs, at the end of a test run.
set(ZORLARIP_WINE_SERVER_STOP ${PROJECT_BINARY_DIR}/wine-server-stop.sh)
file(CONFIGURE OUTPUT ${ZORLARIP_WINE_SERVER_STOP} @ONLY CONTENT [=[#!/bin/sh
WINEPREFIX='@ZORLARIP_WINE_PREFIX@' '@ZORLARIP_WINESERVER@' --kill </dev/null >/dev/null 2>&1
exit 0
]=])
file(CHMOD ${ZORLARIP_WINE_SERVER_STOP} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run})
