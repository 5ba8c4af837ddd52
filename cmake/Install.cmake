# Installing the program as a Linux desktop program (component "program", the Debian package
# zorlarip).
#
#   <prefix>/lib/zorlarip/ZorlaRip              the program's own folder: the executables and
#   <prefix>/lib/zorlarip/zorlarip-get          the data they look for beside them
#   <prefix>/lib/zorlarip/dirs.dat
#   <prefix>/bin/zorlarip                       relative symbolic links to the executables
#   <prefix>/bin/zorlarip-get
#   <prefix>/share/applications/<id>.desktop    the menu entry
#   <prefix>/share/metainfo/<id>.metainfo.xml   what software centres show of the program
#   <prefix>/share/icons/hicolor/<n>x<n>/apps/zorlarip.png   n = 16 32 48 64 128 256
#   <prefix>/share/man/man1/zorlarip.1.gz       the manual pages
#   <prefix>/share/man/man1/zorlarip-get.1.gz
#
# <id> is ZORLARIP_APP_ID, the reverse-DNS id of the program. The program finds its folder
# through /proc/self/exe, which names the file a link points to, so starting it through the
# link in bin/ still finds dirs.dat in lib/zorlarip/. The window's X11 class stays
# "ZorlaRip", which the entry names in StartupWMClass; Wayland desktops tie the window to
# the entry through the id, which the program gives Qt as its desktop file name.
if(NOT TARGET ZorlaRip)
  return()
endif()

include(GNUInstallDirs)
foreach(dir IN ITEMS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix (the launcher is a relative link)")
  endif()
endforeach()
set(ZORLARIP_PROGRAM_DIR lib/zorlarip)

# The icon theme's pictures, drawn at build time by the window's own artwork code.
add_executable(make-icons ${PROJECT_SOURCE_DIR}/tools/make-icons/make_icons.cpp
                          ${PROJECT_SOURCE_DIR}/window/artwork.cpp)
target_include_directories(make-icons PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(make-icons PRIVATE Qt6::Gui)

set(ICON_THEME_DIR ${PROJECT_BINARY_DIR}/icons/hicolor)
set(ICON_FILES)
foreach(size IN ITEMS 16 32 48 64 128 256)
  list(APPEND ICON_FILES ${ICON_THEME_DIR}/${size}x${size}/apps/zorlarip.png)
endforeach()
add_custom_command(OUTPUT ${ICON_FILES}
  COMMAND make-icons ${ICON_THEME_DIR} zorlarip
  DEPENDS make-icons
  COMMENT "Drawing the icon theme's pictures"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${ICON_FILES})

# A launcher on the PATH for each command: its name, and the executable it leads to.
set(LAUNCHERS zorlarip ZorlaRip zorlarip-get zorlarip-get)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/launcher)
set(LAUNCHER_FILES)
while(LAUNCHERS)
  list(POP_FRONT LAUNCHERS name executable)
  file(RELATIVE_PATH target /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ZORLARIP_PROGRAM_DIR}/${executable})
  file(CREATE_LINK ${target} ${PROJECT_BINARY_DIR}/launcher/${name} SYMBOLIC)
  list(APPEND LAUNCHER_FILES ${PROJECT_BINARY_DIR}/launcher/${name})
endwhile()

# The manual pages, compressed as Debian compresses manual pages: no name, no time stamp.
set(MAN_PAGES)
foreach(page IN ITEMS zorlarip zorlarip-get)
  set(man_page ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/${page}.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/${page}.1
    COMMENT "Compressing the manual page of ${page}")
  list(APPEND MAN_PAGES ${man_page})
endforeach()
add_custom_target(man_page ALL DEPENDS ${MAN_PAGES})

# The metainfo names the web site and the release.
set(METAINFO ${PROJECT_BINARY_DIR}/metainfo/${ZORLARIP_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/${ZORLARIP_APP_ID}.metainfo.xml.in ${METAINFO} @ONLY)

install(TARGETS ZorlaRip zorlarip-get RUNTIME DESTINATION ${ZORLARIP_PROGRAM_DIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/data/dirs.dat DESTINATION ${ZORLARIP_PROGRAM_DIR}
        COMPONENT program)
install(FILES ${LAUNCHER_FILES} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/data/${ZORLARIP_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
install(DIRECTORY ${ICON_THEME_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        COMPONENT program)
install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

