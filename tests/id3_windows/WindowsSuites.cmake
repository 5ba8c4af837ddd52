# The tag library's tests on Windows, built by a cross-build and run under Wine (included by
# tests/CMakeLists.txt when building for Windows).
#
# test_id3_windows: the Windows file layer against the system, through its own table of calls
# (file_system_windows.cpp): UTF-8 names with letters beyond ASCII, positions kept as pread
# and pwrite keep them, a replacement while a player holds the song open, the errors in the
# library's own terms.

# Every test is a Windows process of its own; one Wine server kept for the whole run starts
# each in a few milliseconds instead of seconds.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME wine.server_start COMMAND ${ZORLARIP_WINE_SERVER} start)
  add_test(NAME wine.server_stop COMMAND ${ZORLARIP_WINE_SERVER} stop)
  set_tests_properties(wine.server_start PROPERTIES FIXTURES_SETUP wine_server)
  set_tests_properties(wine.server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
  set(ZR_SUITE_PROPERTIES FIXTURES_REQUIRED wine_server)
endif()

zr_add_suite(test_id3_windows id3_windows)
target_sources(test_id3_windows PRIVATE ${PROJECT_SOURCE_DIR}/id3/file_system_windows.cpp
                                        ${PROJECT_SOURCE_DIR}/id3/system_windows.cpp)
target_link_libraries(test_id3_windows PRIVATE GTest::gtest_main)
target_include_directories(test_id3_windows PRIVATE ${PROJECT_SOURCE_DIR})
