# The host build: the core once optimised (the render tool, benchmarks) and once
# under the sanitizers for the unit tests.
if(FENWARTH_SANITIZE)
    set(FENWARTH_SANITIZER_FLAGS
        -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
    fenwarth_add_core(fenwarth_core_checked)
    # Assertions on whatever the build type: they state the core's contracts.
    target_compile_options(fenwarth_core_checked PUBLIC ${FENWARTH_SANITIZER_FLAGS} -UNDEBUG)
    target_link_options(fenwarth_core_checked PUBLIC ${FENWARTH_SANITIZER_FLAGS})
    set(FENWARTH_TEST_CORE fenwarth_core_checked)
else()
    set(FENWARTH_TEST_CORE fenwarth_core)
endif()

# What the POSIX programs share (common/posix/): the clock's seed, the signal
# set-up, the event loops' one wait, the command lines' numbers, the
# one-line messages and the lock that keeps a second saver out.
add_library(fenwarth_posix STATIC
    common/posix/arguments.cpp
    common/posix/clock.cpp
    common/posix/event_wait.cpp
    common/posix/failure.cpp
    common/posix/instance_lock.cpp
    common/posix/signals.cpp
)
target_include_directories(fenwarth_posix PUBLIC ${PROJECT_SOURCE_DIR})

# fenwarth's command line and its choice of window system, for both its sides.
add_library(fenwarth_saver_options STATIC frame/options.cpp frame/window_system.cpp)
target_link_libraries(fenwarth_saver_options PUBLIC fenwarth_posix PRIVATE fenwarth_version)

# The page's C++ on each core: its unit tests take the checked one.
function(fenwarth_add_page_logic name core)
    add_library(${name} STATIC ${FENWARTH_PAGE_SOURCES})
    target_link_libraries(${name} PUBLIC ${core})
endfunction()
fenwarth_add_page_logic(fenwarth_page_logic fenwarth_core)
fenwarth_add_page_logic(fenwarth_page_logic_checked ${FENWARTH_TEST_CORE})

add_subdirectory(tools/render)

# fenwarth: one program for X11 and Wayland desktops, each window system a
# side of its own (cmake/X11.cmake, cmake/Wayland.cmake) and a row of the table
# its main chooses from (frame/window_system.h). Either side may be left out;
# the default build and the package have both.
option(FENWARTH_X11 "Build fenwarth's X11 side" ON)
option(FENWARTH_WAYLAND "Build fenwarth's Wayland side" ON)
set(FENWARTH_WINDOW_SYSTEMS "")  # the sides built, as the tests name them: X11, Wayland
set(FENWARTH_SIDE_HEADERS "")    # and each one's row: its header and its name
set(FENWARTH_SIDE_ROWS "")
if(FENWARTH_X11 OR FENWARTH_WAYLAND)
    add_executable(fenwarth frame/posix/main.cpp ${PROJECT_BINARY_DIR}/generated/window_systems.cpp)
    target_link_libraries(fenwarth PRIVATE fenwarth_saver_options fenwarth_core)
    include(GNUInstallDirs)
    # Where screen-saver daemons look for their programs.
    install(TARGETS fenwarth RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
    include(cmake/X11.cmake)
    include(cmake/Wayland.cmake)
    list(TRANSFORM FENWARTH_SIDE_HEADERS REPLACE "(.+)" "#include \"\\1\"")
    list(JOIN FENWARTH_SIDE_HEADERS "\n" FENWARTH_SIDE_INCLUDES)
    list(TRANSFORM FENWARTH_SIDE_ROWS PREPEND "&")
    list(JOIN FENWARTH_SIDE_ROWS ", " FENWARTH_SIDE_LIST)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/window_systems.cpp CONTENT
"// The window systems of this build, from FENWARTH_X11 and FENWARTH_WAYLAND (cmake/Native.cmake).
#include \"frame/window_system.h\"
@FENWARTH_SIDE_INCLUDES@

const WindowSystemSide* const kBuiltWindowSystems[] = {@FENWARTH_SIDE_LIST@, nullptr};
" @ONLY)
endif()
include(cmake/Package.cmake)
