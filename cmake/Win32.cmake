# The 32-bit Windows build. The test programs link MinGW's static runtime, so
# they need no DLL of MinGW's; FENWARTH.SCR links no runtime at all.
add_link_options(-static -static-libgcc -static-libstdc++)
set(FENWARTH_TEST_CORE fenwarth_core)

# What goes into FENWARTH.SCR: optimised for size, each function in a section of
# its own so the link drops what nothing calls; no exception or type-information
# machinery and no unwind tables. Data keeps one section per file: given sections
# of their own, even zero-initialised variables go to .data, which the file
# carries, rather than to .bss, which it does not. No stack probes: a frame near
# a page (4,000 bytes), which would need one, is an error instead, and without
# probes a call's arguments are pushed rather than stored in room every frame
# reserves. The stack is kept to the 4-byte alignment the platform guarantees
# (16 costs padding around every call), and no frame pointer is kept, as the
# platform's own compilers do when they optimise.
set(FENWARTH_SAVER_FLAGS -Os -ffunction-sections -mno-stack-arg-probe -Werror=frame-larger-than=4000
    -mpreferred-stack-boundary=2 -fomit-frame-pointer
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics)
target_compile_options(fenwarth_core PRIVATE ${FENWARTH_SAVER_FLAGS})

# Everything of the saver but its start-up and WinMain, so the Win32 tests can
# link it: the win32/ folders of the subsystems.
add_library(fenwarth_win32 STATIC
    common/win32/stop_request.cpp
    common/win32/frame_state.cpp
    common/win32/system_module.cpp
    common/win32/exception_guard.cpp
    common/win32/running_flag.cpp
    field/win32/surfaces.cpp
    field/win32/render_target.cpp
    field/win32/screen_saver_proc.cpp
    field/win32/monitors.cpp
    palette/win32/palette.cpp
    frame/win32/closing.cpp
    frame/win32/saver_window.cpp
    frame/win32/modes.cpp
    resources/win32/configure_dialog.cpp
)
target_compile_options(fenwarth_win32 PRIVATE ${FENWARTH_SAVER_FLAGS})
target_link_libraries(fenwarth_win32 PUBLIC fenwarth_core user32 gdi32 advapi32)

# The icon, drawn at build time by a host tool from the field code: FENWARTH_ICON_FILE.
add_subdirectory(resources)
# The resource script is an object library that FENWARTH.SCR and the resource
# tests both link; it finds the icon and the generated header by name in the
# resources' build folder.
set(FENWARTH_RESOURCES_BINARY_DIR ${PROJECT_BINARY_DIR}/resources)
# There is no public address yet, and the box says so rather than show one
# that reaches nobody.
set(FENWARTH_CONTACT_ADDRESS "(no address yet)" CACHE STRING
    "Address the configure box gives for bug reports and ideas")
# windres hands -D values to its preprocessor through a shell, which eats the
# quotes; a generated header carries the text intact. Only quotes and
# backslashes would need rc escapes, and no address has them.
if(FENWARTH_CONTACT_ADDRESS MATCHES "[\"\\\\]" OR FENWARTH_CONTACT_ADDRESS STREQUAL "")
    message(FATAL_ERROR "FENWARTH_CONTACT_ADDRESS must be non-empty, without quotes or backslashes: "
        "${FENWARTH_CONTACT_ADDRESS}")
endif()
configure_file(resources/win32/contact_address.h.in ${FENWARTH_RESOURCES_BINARY_DIR}/contact_address.h @ONLY)
# The manifest carries the project's version; the script finds the made copy
# first, on the include path.
configure_file(resources/win32/fenwarth.manifest ${FENWARTH_RESOURCES_BINARY_DIR}/fenwarth.manifest @ONLY)
add_library(fenwarth_resources OBJECT resources/win32/fenwarth.rc)
target_include_directories(fenwarth_resources PRIVATE
    ${FENWARTH_RESOURCES_BINARY_DIR} ${PROJECT_SOURCE_DIR}/resources/win32 ${PROJECT_BINARY_DIR}/generated)
add_dependencies(fenwarth_resources fenwarth_icon)
# windres reports no included files, so the build learns them here.
set_source_files_properties(resources/win32/fenwarth.rc PROPERTIES OBJECT_DEPENDS
    "${FENWARTH_ICON_FILE};${FENWARTH_RESOURCES_BINARY_DIR}/contact_address.h;${PROJECT_SOURCE_DIR}/resources/win32/resource_ids.h;${FENWARTH_RESOURCES_BINARY_DIR}/fenwarth.manifest;${PROJECT_BINARY_DIR}/generated/fenwarth_version.h")

# The module definition names the module and exports the hooks; CMake hands a
# .def source to the linker only for libraries, so it goes in as a link input.
# The resources (an object library of resources/) bring icon, dialogs, strings.
# The start-up of our own takes the C runtime's place: no start files, no
# default libraries (libgcc and the runtime), only the system's own DLLs.
add_executable(fenwarth_scr WIN32 frame/win32/start_up.cpp frame/win32/win_main.cpp)
target_compile_options(fenwarth_scr PRIVATE ${FENWARTH_SAVER_FLAGS})
target_link_libraries(fenwarth_scr PRIVATE fenwarth_resources fenwarth_win32)
target_link_options(fenwarth_scr PRIVATE -nostdlib -Wl,-e,_FenwarthStart -Wl,--gc-sections
    ${PROJECT_SOURCE_DIR}/resources/win32/fenwarth.def)
# Nothing but these four after everything else, so the link cannot fall back on anything.
set_target_properties(fenwarth_scr PROPERTIES CXX_STANDARD_LIBRARIES "-lkernel32 -luser32 -lgdi32 -ladvapi32")
set_target_properties(fenwarth_scr PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/resources/win32/fenwarth.def)
set_target_properties(fenwarth_scr PROPERTIES OUTPUT_NAME FENWARTH SUFFIX .SCR
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
# The shipped file carries no symbols; a copy with them names the functions in
# the file checks (tests/win32/e2e/check_binary.py) and in a debugger.
add_custom_command(TARGET fenwarth_scr POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fenwarth_scr> ${PROJECT_BINARY_DIR}/FENWARTH-symbols.SCR
    COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:fenwarth_scr>
    VERBATIM)

add_subdirectory(tools/preview-host)
