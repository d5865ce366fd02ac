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

add_subdirectory(tools/render)

include(cmake/X11.cmake)
include(cmake/Wayland.cmake)
