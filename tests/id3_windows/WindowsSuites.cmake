# The tag library's tests on Windows, built by a cross-build and run under Wine (included by
# tests/CMakeLists.txt when building for Windows).
#
# test_id3_windows: the Windows file layer (id3/io/windows/) against the system,
# through its own table of calls (UTF-8 names beyond ASCII, positions kept as pread and
# pwrite keep them, the errors in the library's own terms) and through the library's writes
# (a song named beyond ASCII written and read back, the read-only attribute cleared and put
# back, a song a player holds open, threads on different songs).

# Every test is a Windows process of its own, started through cmake/Wine.cmake's wrapper,
# which starts one Wine server for the run where none runs (each program then starts in a
# few milliseconds instead of seconds); the server is stopped at the end.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME wine.server_stop COMMAND ${ZORLARIP_WINE_SERVER_STOP})
  set_tests_properties(wine.server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
  set(ZR_SUITE_PROPERTIES FIXTURES_REQUIRED wine_server)
endif()

zr_add_suite(test_id3_windows id3_windows)
target_link_libraries(test_id3_windows PRIVATE id3 GTest::gtest_main)
target_include_directories(test_id3_windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The tag suite's files that need nothing of POSIX. The others are left out: the writer's,
# reader's, update's and ID3v1 suites fork children that are killed or limited (setrlimit),
# song_ownership and codecs (ClearReadOnly) check POSIX modes, owners and extended
# attributes, mp3info's test opens with POSIX calls, and the Unicode suite needs iconv. The
# threads suite builds, but takes some 70 s under Wine (every file call a round trip to the
# Wine server): the Windows suite has a smaller one. The Windows layer's own tests
# (id3_windows/) stand for the others where Windows differs.
set(id3_on_windows files_people_have_test frame_walk_test genres_test mp3file_test written_tags_valid_test)
list(TRANSFORM id3_on_windows PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/id3/)
list(TRANSFORM id3_on_windows APPEND .cpp)
add_executable(test_id3 ${id3_on_windows})
target_include_directories(test_id3 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_id3 PRIVATE id3 GTest::gtest_main)
# Wine shows the host's root as drive Z:.
target_compile_definitions(test_id3 PRIVATE ID3_TEST_DATA="Z:${CMAKE_CURRENT_SOURCE_DIR}/id3/data")
gtest_discover_tests(test_id3 DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS id3 ${ZR_SUITE_PROPERTIES})

# mp3-info cross-built and run as a user runs it, on a song, a folder named without -r and a
# path that does not exist: each record in the words of the POSIX build.
if(TARGET mp3-info)
  set(data Z:${CMAKE_CURRENT_SOURCE_DIR}/id3/data)  # Wine shows the host's root as drive Z:
  foreach(check IN ITEMS "song|${data}/info_cbr_128k_stereo.mp3|version 1 layer 3, 128 kbit/s CBR, 44100 Hz, Stereo"
                         "folder|${data}|error: is a folder: use -r"
                         "missing|${data}/none.mp3|error: No such file or directory")
    string(REPLACE "|" ";" check "${check}")
    list(GET check 0 name)
    list(GET check 1 path)
    list(GET check 2 expected)
    add_test(NAME mp3_info.windows_${name} COMMAND mp3-info ${path})
    set_tests_properties(mp3_info.windows_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}"
                         LABELS mp3_info FIXTURES_REQUIRED wine_server)
  endforeach()
  # The Windows folder walk: a song in the data folder, found and read.
  add_test(NAME mp3_info.windows_walk COMMAND mp3-info -r ${data})
  set_tests_properties(mp3_info.windows_walk PROPERTIES
                       PASS_REGULAR_EXPRESSION "info_cbr_128k_stereo\\.mp3\tID3v2[^\n]*version 1 layer 3\t128\t44100"
                       LABELS mp3_info FIXTURES_REQUIRED wine_server)
endif()

# The seam suite's table of every call failed with each error of a failing or full disk
# (seam_test.cpp), through the Windows layer. Left out: the runs that end the process or cut
# a write (seam_cut_test.cpp), which fork a child for each, and song_identity_test.cpp,
# which checks POSIX modes, owners and hard links.
add_executable(test_id3_seam ${CMAKE_CURRENT_SOURCE_DIR}/id3_seam/seam_test.cpp)
target_include_directories(test_id3_seam PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_id3_seam PRIVATE id3 GTest::gtest_main)
gtest_discover_tests(test_id3_seam DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS id3_seam ${ZR_SUITE_PROPERTIES})
