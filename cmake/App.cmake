# The window program and the modules under it, one static library per module folder. They
# link one way: id3 <- platform <- net <- download <- dialogs <- window, and the widget half
# of the platform layer, platform <- platform_ui <- dialogs, sits beside the workflow: the
# stages beneath the window report through a view of functions that a front end binds, so
# nothing from platform/ to download/ needs a window header or links the widget library.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# GIO: the desktop's MIME associations and the start of its applications (platform/shell).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0>=2.74 gio-unix-2.0>=2.74)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# The program's reverse-DNS id, built from its web site's host: the name of its desktop entry
# and metainfo, and the desktop file name it gives Qt. It must never change once released,
# since desktops and software centres know the program by it.
set(ZORLARIP_APP_ID example.zorlarip.ZorlaRip)

configure_file(${PROJECT_SOURCE_DIR}/cmake/site_config.h.in
               ${PROJECT_BINARY_DIR}/generated/site_config.h @ONLY)

function(zr_module_sources out)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB dir_sources CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h
         ${PROJECT_SOURCE_DIR}/${dir}/*.qrc)
    list(APPEND sources ${dir_sources})
  endforeach()
  list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/window/main.cpp ${PROJECT_SOURCE_DIR}/terminal/main.cpp)
  if(NOT sources)  # a module folder not written yet still configures
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# platform/: the stand-in layers the workflow stands on (internet client, shell, files,
# application folder). No widget library: the terminal command runs without a display.
zr_module_sources(PLATFORM_SOURCES platform)
add_library(zr_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(zr_platform PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(zr_platform PUBLIC id3 CURL::libcurl PRIVATE PkgConfig::GIO)

# platform_ui/: the layers only a window needs (message boxes, the event pump, the toolkit's
# text in the code page, what the window system does with windows), linked by the dialogs
# and the window alone. Qt's native interface (Qt6::GuiPrivate) and libwayland reach the
# window's Wayland objects where Qt 6.4 offers no call for what the window needs.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
zr_module_sources(PLATFORM_UI_SOURCES platform_ui)
add_library(zr_platform_ui STATIC ${PLATFORM_UI_SOURCES})
target_link_libraries(zr_platform_ui PUBLIC zr_platform Qt6::Widgets
                      PRIVATE Qt6::GuiPrivate PkgConfig::WAYLAND_CLIENT)

# One static library per module folder, linked to the module beneath it.
function(zr_module_library target dir below)
  zr_module_sources(sources ${dir})
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${below})
endfunction()

zr_module_library(zr_net net zr_platform)            # shell and HTTP helpers, GetSongInfo
zr_module_library(zr_download download zr_net)       # server directories, workflow stages
zr_module_library(zr_dialogs dialogs "zr_download;zr_platform_ui")  # the save prompt
zr_module_library(zr_window window zr_dialogs)       # the main window
zr_module_library(zr_terminal terminal zr_download)  # the terminal command, beside the window

if(EXISTS ${PROJECT_SOURCE_DIR}/window/main.cpp)
add_executable(ZorlaRip ${PROJECT_SOURCE_DIR}/window/main.cpp)
target_link_libraries(ZorlaRip PRIVATE zr_window)
set_target_properties(ZorlaRip PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# dirs.dat is the program's only data and lives beside the executable.
add_custom_command(TARGET ZorlaRip POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${PROJECT_SOURCE_DIR}/data/dirs.dat $<TARGET_FILE_DIR:ZorlaRip>/dirs.dat)
endif()

# The terminal command: the same stages, for a terminal and for batches. It needs no display
# and links no widget library; it reads the dirs.dat beside it, as the window does.
add_executable(zorlarip-get ${PROJECT_SOURCE_DIR}/terminal/main.cpp)
target_link_libraries(zorlarip-get PRIVATE zr_terminal)
set_target_properties(zorlarip-get PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
add_custom_command(TARGET zorlarip-get POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${PROJECT_SOURCE_DIR}/data/dirs.dat $<TARGET_FILE_DIR:zorlarip-get>/dirs.dat)

# The stand-in Zorla site: a library for in-process tests and a small program for the demo.
file(GLOB STANDIN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/standin-site/*.cpp)
list(REMOVE_ITEM STANDIN_SOURCES ${PROJECT_SOURCE_DIR}/tools/standin-site/main.cpp)
if(NOT STANDIN_SOURCES)
  set(STANDIN_SOURCES ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
endif()
add_library(standin_site STATIC ${STANDIN_SOURCES})
target_include_directories(standin_site PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(standin_site PUBLIC PkgConfig::HTTPLIB)

if(EXISTS ${PROJECT_SOURCE_DIR}/tools/standin-site/main.cpp)
  add_executable(standin-site ${PROJECT_SOURCE_DIR}/tools/standin-site/main.cpp)
  target_link_libraries(standin-site PRIVATE standin_site)
  set_target_properties(standin-site PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endif()
