# The Debian packages, one per install component, made by `cpack -G DEB`:
#
#   zorlarip        component "program": the window program (cmake/Install.cmake)
#   libmdlid3-dev   component "devel": the tag library for other programs
#                   (cmake/InstallLibrary.cmake) and its command mp3-info
#
# Each carries the copyright file and the changelog of its own versions in
# usr/share/doc/<package>/, as Debian wants of every package: the program's
# (data/changelog), or the library's (id3/debian.changelog, Debian's format, which takes no
# Markdown); the version has no Debian revision, so the changelog is changelog.gz. The
# library's package has its CHANGELOG.md and README.md beside it. Neither package depends on
# the other.
#
# Each package carries the version of what it ships: the program's, or the library's. CPack's
# Debian generator gives every component of one run the same version, so cpack runs once per
# package (tests/install/make_packages.sh), with the component and the version that
# packages.txt in the build folder lists for it.
include(GNUInstallDirs)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME zorlarip)
set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME libmdlid3-dev)
set(ZORLARIP_COMPONENTS devel)
if(TARGET ZorlaRip)
  list(PREPEND ZORLARIP_COMPONENTS program)
endif()

set(ZORLARIP_PROGRAM_CHANGELOG ${PROJECT_SOURCE_DIR}/data/changelog)
set(ZORLARIP_DEVEL_CHANGELOG ${PROJECT_SOURCE_DIR}/id3/debian.changelog)
foreach(component IN LISTS ZORLARIP_COMPONENTS)
  string(TOUPPER ${component} COMPONENT)
  set(changelog_gz ${PROJECT_BINARY_DIR}/doc/${component}/changelog.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc/${component}
    COMMAND gzip -9nc ${ZORLARIP_${COMPONENT}_CHANGELOG} > ${changelog_gz}
    DEPENDS ${ZORLARIP_${COMPONENT}_CHANGELOG}
    COMMENT "Compressing the changelog of ${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}")
  add_custom_target(changelog_${component} ALL DEPENDS ${changelog_gz})
  install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}
          COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/id3/CHANGELOG.md ${PROJECT_SOURCE_DIR}/id3/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_DEVEL_PACKAGE_NAME} COMPONENT devel)

set(ZORLARIP_PACKAGE_LIST "devel ${MDLID3_VERSION}\n")
if(TARGET ZorlaRip)
  string(PREPEND ZORLARIP_PACKAGE_LIST "program ${PROJECT_VERSION}\n")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packages.txt CONTENT "${ZORLARIP_PACKAGE_LIST}")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZORLARIP_COMPONENTS})
set(CPACK_PACKAGE_NAME zorlarip)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Zorla Rip team")
set(CPACK_PACKAGE_CONTACT "the Zorla Rip team <team@zorlarip.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZORLARIP_WEBSITE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The program. The libraries it links come from dpkg-shlibdeps; xdg-open, which the shell
# layer starts where the desktop's own associations name no program, is named here. The icon
# cache and the menu are refreshed by the triggers of the icon theme and desktop-file-utils
# packages, so no maintainer scripts.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# The window calls into Qt's native interface, whose layout binds it to the Qt release it
# was built with: Debian's Qt names its release in the virtual package qt6-base-abi for such
# programs.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "xdg-utils, qt6-base-abi (= ${Qt6Core_VERSION})")
# Qt's Wayland platform plugin: without it a Wayland desktop runs the window through
# Xwayland (blurred at fractional scales, one scale for every monitor). A recommendation,
# which apt installs by default, since the program still runs on X11 and Xwayland without it.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "save songs of the Zorla music site as tagged MP3 files\n"
    "Zorla Rip takes the address of a song page of the Zorla site, finds the song's\n"
    "MP3 file, saves it where you choose while it shows the progress, and writes the\n"
    "song's artist and title into the file's ID3 tags. The command zorlarip-get\n"
    "does the same from a terminal, for many songs at once.")
string(JOIN "" CPACK_COMPONENT_PROGRAM_DESCRIPTION ${CPACK_COMPONENT_PROGRAM_DESCRIPTION})

# The tag library: a static archive, headers, and the files find_package and pkg-config
# read; the library links nothing but the standard library. mp3-info comes with it: it shows
# what the library reads, which is what a developer who uses the library wants to see, and a
# package of its own would be one more package for one small command. Its dependencies (the
# C and C++ runtimes) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVEL_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_DEVEL_DESCRIPTION
    "ID3 tag and MP3 audio property library (development files)\n"
    "mdlID3 reads, writes and removes ID3v1 and ID3v2 tags of MP3 files and reads\n"
    "the MPEG audio properties of their first frame (version, layer, bit rate,\n"
    "sampling frequency, channel mode, length, VBR headers). It is written in\n"
    "standard C++ with POSIX file calls and links nothing but the standard library.\n"
    "\n"
    "This package holds the static library, its headers, a CMake package\n"
    "(find_package(mdlID3) gives the target mdlID3::id3), a pkg-config file, and\n"
    "the command mp3-info, which prints what the library reads from MP3 files,\n"
    "one file or whole music folders at a time.")
string(JOIN "" CPACK_COMPONENT_DEVEL_DESCRIPTION ${CPACK_COMPONENT_DEVEL_DESCRIPTION})

include(CPack)
