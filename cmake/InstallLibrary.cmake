# Installing the tag library for other programs (component "devel", the Debian package
# libmdlid3-dev):
#
#   <prefix>/include/mdlID3/id3.h and the headers it includes   #include <mdlID3/id3.h>
#   <prefix>/<libdir>/libmdlid3.a
#   <prefix>/<libdir>/cmake/mdlID3/                               find_package(mdlID3 CONFIG)
#   <prefix>/<libdir>/pkgconfig/mdlid3.pc                         pkg-config mdlid3
#
# <libdir> is MDLID3_INSTALL_LIBDIR: on Debian the multiarch folder (lib/x86_64-linux-gnu),
# where Debian keeps files that differ between architectures whatever the prefix, so that
# pkg-config and find_package of a cross build find the library of the right architecture;
# elsewhere CMAKE_INSTALL_LIBDIR.
#
# In the source tree the headers include each other as "id3/<name>.h", from the project's
# root. The installed copies sit side by side in include/mdlID3/, so their includes are
# rewritten to "<name>.h", which the compiler finds beside the including header whatever
# include path the program uses.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(libdir_default lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(libdir_default ${CMAKE_INSTALL_LIBDIR})
endif()
set(MDLID3_INSTALL_LIBDIR ${libdir_default} CACHE STRING
    "Folder under the prefix for the tag library's archive, CMake package and pkg-config file")
set(MDLID3_INCLUDE_SUBDIR mdlID3)
set(MDLID3_CMAKE_DIR ${MDLID3_INSTALL_LIBDIR}/cmake/mdlID3)

# The public headers: id3.h and every project header it reaches.
set(public_headers)
set(pending id3.h)
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST public_headers)
    continue()
  endif()
  list(APPEND public_headers ${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/id3/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"id3/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.*\"id3/([^\"]+)\".*$" "\\1" included "${line}")
    list(APPEND pending ${included})
  endforeach()
endwhile()

set(staged_headers)
foreach(header IN LISTS public_headers)
  set(source ${PROJECT_SOURCE_DIR}/id3/${header})
  set(staged ${PROJECT_BINARY_DIR}/installed-headers/${MDLID3_INCLUDE_SUBDIR}/${header})
  file(READ ${source} text)
  string(REGEX REPLACE "(#[ \t]*include[ \t]+)\"id3/([^\"]+)\"" "\\1\"\\2\"" text "${text}")
  file(CONFIGURE OUTPUT ${staged} CONTENT "${text}" @ONLY NEWLINE_STYLE UNIX)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  list(APPEND staged_headers ${staged})
endforeach()

target_include_directories(id3 INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS id3 EXPORT mdlID3Targets
        ARCHIVE DESTINATION ${MDLID3_INSTALL_LIBDIR} COMPONENT devel)
# A stripping install (cpack strips) leaves out the debugging and comment sections, as Debian
# does for static libraries; the symbols a program links against stay.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
      --enable-deterministic-archives
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MDLID3_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:id3>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
" COMPONENT devel)
install(FILES ${staged_headers}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${MDLID3_INCLUDE_SUBDIR} COMPONENT devel)
install(EXPORT mdlID3Targets NAMESPACE mdlID3:: FILE mdlID3Targets.cmake
        DESTINATION ${MDLID3_CMAKE_DIR} COMPONENT devel)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mdlID3Config.cmake.in
  ${PROJECT_BINARY_DIR}/mdlID3Config.cmake INSTALL_DESTINATION ${MDLID3_CMAKE_DIR})
# A program that asks for 1.x is refused 2.0: the frames a read keeps moved from process-wide
# variables into the caller's list, so its calls no longer compile.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mdlID3ConfigVersion.cmake
  VERSION ${MDLID3_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mdlID3Config.cmake ${PROJECT_BINARY_DIR}/mdlID3ConfigVersion.cmake
        DESTINATION ${MDLID3_CMAKE_DIR} COMPONENT devel)

# pkg-config: the prefix is the one installed to, known only when installing (cpack installs
# under /usr, a DESTDIR install under its --prefix), so the file is written then.
set(MDLID3_PC_TEMPLATE ${PROJECT_SOURCE_DIR}/cmake/mdlid3.pc.in)
install(CODE "
  set(MDLID3_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(MDLID3_VERSION \"${MDLID3_VERSION}\")
  set(MDLID3_LIBDIR \"${MDLID3_INSTALL_LIBDIR}\")
  set(MDLID3_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(pc_dir \"\${CMAKE_INSTALL_PREFIX}/${MDLID3_INSTALL_LIBDIR}/pkgconfig\")
  set(pc_file \"\$ENV{DESTDIR}\${pc_dir}/mdlid3.pc\")
  message(STATUS \"Installing: \${pc_file}\")
  configure_file(\"${MDLID3_PC_TEMPLATE}\" \"\${pc_file}\" @ONLY NEWLINE_STYLE UNIX)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_dir}/mdlid3.pc\")
" COMPONENT devel)
