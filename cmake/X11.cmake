# fenwarth, the saver for X11 desktops, from the optimised core and the x11/
# folders of the subsystems; installed where screen-saver daemons look for
# their programs.
find_package(X11)
if(NOT X11_FOUND OR NOT X11_Xext_FOUND OR NOT X11_Xrandr_FOUND OR NOT X11_Xinerama_FOUND)
    # A release without the program would be a package without it.
    if(FENWARTH_RELEASE)
        message(FATAL_ERROR "Xlib, Xext, Xrandr or Xinerama not found: the release needs fenwarth")
    endif()
    message(WARNING "Xlib, Xext, Xrandr or Xinerama not found: fenwarth and its tests are not built")
    return()
endif()

# What can be tested without a server: the options, the pixel formats.
add_library(fenwarth_x11_logic STATIC
    field/x11/pixel_format.cpp
)
target_include_directories(fenwarth_x11_logic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(fenwarth_x11_logic PUBLIC fenwarth_saver_options)

# One program for both window systems: the entry chooses, cmake/Wayland.cmake
# adds the Wayland side.
add_executable(fenwarth
    frame/posix/main.cpp
    frame/x11/entry.cpp
    frame/x11/saver_loop.cpp
    field/x11/surfaces.cpp
    field/x11/pictures.cpp
    field/x11/monitors.cpp
    palette/x11/palette.cpp
)
target_link_libraries(fenwarth PRIVATE fenwarth_x11_logic fenwarth_core X11::X11 X11::Xext X11::Xrandr X11::Xinerama)
include(GNUInstallDirs)
install(TARGETS fenwarth RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
