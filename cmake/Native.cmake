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
# set-up, the command lines' numbers and the one-line failure.
add_library(fenwarth_posix STATIC
    common/posix/arguments.cpp
    common/posix/clock.cpp
    common/posix/failure.cpp
    common/posix/signals.cpp
)
target_include_directories(fenwarth_posix PUBLIC ${PROJECT_SOURCE_DIR})

# fenwarth's command line and its choice of window system, for both its sides.
add_library(fenwarth_saver_options STATIC frame/options.cpp frame/window_system.cpp)
target_link_libraries(fenwarth_saver_options PUBLIC fenwarth_posix)

# The page's C++ on each core: its unit tests take the checked one.
function(fenwarth_add_page_logic name core)
    add_library(${name} STATIC ${FENWARTH_PAGE_SOURCES})
    target_link_libraries(${name} PUBLIC ${core})
endfunction()
fenwarth_add_page_logic(fenwarth_page_logic fenwarth_core)
fenwarth_add_page_logic(fenwarth_page_logic_checked ${FENWARTH_TEST_CORE})

add_subdirectory(tools/render)

include(cmake/X11.cmake)
include(cmake/Wayland.cmake)
