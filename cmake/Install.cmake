# Installing the program as a Linux desktop program, and its Debian package.
#
#   <prefix>/lib/zorlarip/ZorlaRip              the program's own folder: the executable and
#   <prefix>/lib/zorlarip/dirs.dat              the data it looks for beside the executable
#   <prefix>/bin/zorlarip                       relative symbolic link to the executable
#   <prefix>/share/applications/ZorlaRip.desktop
#   <prefix>/share/icons/hicolor/<n>x<n>/apps/zorlarip.png   n = 16 32 48 64 128 256
#
# The program finds its folder through /proc/self/exe, which names the file a link points
# to, so starting it through the link in bin/ still finds dirs.dat in lib/zorlarip/. The
# desktop entry's name matches the executable's, which is the class X11 and the application
# id Wayland give the window, so the desktop ties the open window to the entry and its icon.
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

file(RELATIVE_PATH LAUNCHER_TARGET /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ZORLARIP_PROGRAM_DIR}/ZorlaRip)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/launcher)
file(CREATE_LINK ${LAUNCHER_TARGET} ${PROJECT_BINARY_DIR}/launcher/zorlarip SYMBOLIC)

install(TARGETS ZorlaRip RUNTIME DESTINATION ${ZORLARIP_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/dirs.dat DESTINATION ${ZORLARIP_PROGRAM_DIR})
install(FILES ${PROJECT_BINARY_DIR}/launcher/zorlarip DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/ZorlaRip.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${ICON_THEME_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# cpack -G DEB. The libraries the program links come from dpkg-shlibdeps; the programs it
# starts (xdg-open, xdg-mime) are named here. The icon cache and the menu are refreshed by
# the triggers of the icon theme and desktop-file-utils packages, so no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorlarip)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Zorla Rip team")
set(CPACK_PACKAGE_CONTACT "the Zorla Rip team <team@zorlarip.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save songs of the Zorla music site as tagged MP3 files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Zorla Rip takes the address of a song page of the Zorla site, finds the song's\n"
    "MP3 file, saves it where you choose while it shows the progress, and writes the\n"
    "song's artist and title into the file's ID3 tags.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZORLARIP_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
