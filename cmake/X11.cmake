# fenwarth's X11 side, from the x11/ folders of the subsystems.
if(NOT FENWARTH_X11)
    return()
endif()
find_package(X11)
if(NOT X11_FOUND OR NOT X11_Xext_FOUND OR NOT X11_Xrandr_FOUND OR NOT X11_Xinerama_FOUND)
    message(FATAL_ERROR "fenwarth's X11 side needs Xlib, Xext, Xrandr and Xinerama: run tools/install-deps, "
        "or leave it out with -DFENWARTH_X11=OFF")
endif()

# What can be tested without a server: the pixel formats.
add_library(fenwarth_x11_logic STATIC
    field/x11/pixel_format.cpp
)
target_include_directories(fenwarth_x11_logic PUBLIC ${PROJECT_SOURCE_DIR})

target_sources(fenwarth PRIVATE
    frame/x11/entry.cpp
    frame/x11/saver_loop.cpp
    field/x11/surfaces.cpp
    field/x11/pictures.cpp
    field/x11/monitors.cpp
    palette/x11/palette.cpp
)
target_link_libraries(fenwarth PRIVATE fenwarth_x11_logic X11::X11 X11::Xext X11::Xrandr X11::Xinerama)
list(APPEND FENWARTH_WINDOW_SYSTEMS X11)
list(APPEND FENWARTH_SIDE_HEADERS frame/x11/entry.h)
list(APPEND FENWARTH_SIDE_ROWS kX11Side)
