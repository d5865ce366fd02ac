# The 32-bit Windows build. The test programs link MinGW's static runtime, so
# they need no DLL of MinGW's; the saver files link no runtime at all.
add_link_options(-static -static-libgcc -static-libstdc++)
set(FENWARTH_TEST_CORE fenwarth_core)

# What goes into the saver files: optimised for size, each function in a section of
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

# Everything of the savers but their start-up and WinMain, so the Win32 tests can
# link it: the win32/ folders of the subsystems. FENWARTH.SCR's entry never
# calls the flow (field/win32/flow.cpp), so it links none of it.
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
    field/win32/flow.cpp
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
# What both saver files' resources share lies in the resources' build folder;
# each file's own names in a folder of its own beneath it.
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

# One saver file, TARGET's: the library above with its own entry (ENTRY, beside
# the start-up of our own) and its own resources and module definition, which
# differ only in the names: the one the screen-saver settings list (NAME, string
# 1), the file and module name (FILE), and the description. The resources are
# an object library, TARGET's name with _scr replaced by _resources, which the
# resource tests link too. Beside the file goes a copy with its symbols,
# FILE's stem with -symbols, for the file checks (tests/win32/e2e/check_binary.py)
# and a debugger.
function(fenwarth_add_saver target)
    cmake_parse_arguments(SAVER "" "ENTRY;NAME;FILE;DESCRIPTION" "" ${ARGN})
    string(REGEX REPLACE "\\.SCR$" "" SAVER_INTERNAL_NAME ${SAVER_FILE})
    set(names_dir ${FENWARTH_RESOURCES_BINARY_DIR}/${SAVER_INTERNAL_NAME})
    configure_file(${PROJECT_SOURCE_DIR}/resources/win32/saver_names.h.in ${names_dir}/saver_names.h @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/resources/win32/saver.def.in ${names_dir}/saver.def @ONLY)

    string(REGEX REPLACE "_scr$" "_resources" resources ${target})
    add_library(${resources} OBJECT ${PROJECT_SOURCE_DIR}/resources/win32/fenwarth.rc)
    target_include_directories(${resources} PRIVATE ${names_dir}
        ${FENWARTH_RESOURCES_BINARY_DIR} ${PROJECT_SOURCE_DIR}/resources/win32 ${PROJECT_BINARY_DIR}/generated)
    add_dependencies(${resources} fenwarth_icon)
    # windres reports no included files, so the build learns them here (a
    # property of the script, which both libraries compile).
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/resources/win32/fenwarth.rc APPEND PROPERTY OBJECT_DEPENDS
        "${FENWARTH_ICON_FILE};${FENWARTH_RESOURCES_BINARY_DIR}/contact_address.h;${PROJECT_SOURCE_DIR}/resources/win32/resource_ids.h;${FENWARTH_RESOURCES_BINARY_DIR}/fenwarth.manifest;${PROJECT_BINARY_DIR}/generated/fenwarth_version.h;${names_dir}/saver_names.h")

    # The module definition names the module and exports the hooks; CMake hands a
    # .def source to the linker only for libraries, so it goes in as a link input.
    # The start-up of our own takes the C runtime's place: no start files, no
    # default libraries (libgcc and the runtime), only the system's own DLLs.
    add_executable(${target} WIN32 ${PROJECT_SOURCE_DIR}/frame/win32/start_up.cpp ${SAVER_ENTRY})
    target_compile_options(${target} PRIVATE ${FENWARTH_SAVER_FLAGS})
    target_link_libraries(${target} PRIVATE ${resources} fenwarth_win32)
    target_link_options(${target} PRIVATE -nostdlib -Wl,-e,_FenwarthStart -Wl,--gc-sections ${names_dir}/saver.def)
    # Nothing but these four after everything else, so the link cannot fall back on anything.
    set_target_properties(${target} PROPERTIES CXX_STANDARD_LIBRARIES "-lkernel32 -luser32 -lgdi32 -ladvapi32")
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${names_dir}/saver.def)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${SAVER_INTERNAL_NAME} SUFFIX .SCR
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    # The shipped file carries no symbols.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${PROJECT_BINARY_DIR}/${SAVER_INTERNAL_NAME}-symbols.SCR
        COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()

fenwarth_add_saver(fenwarth_scr ENTRY frame/win32/win_main.cpp
    NAME "Fenwarth !" FILE FENWARTH.SCR DESCRIPTION "Fenwarth Potential Screen Saver")
# The same saver with palette mode's flowing colours on every display.
fenwarth_add_saver(fenflow_scr ENTRY frame/win32/flow_main.cpp
    NAME "Fenwarth ! Flow" FILE FENFLOW.SCR DESCRIPTION "Fenwarth Flowing Potential Screen Saver")

add_subdirectory(tools/preview-host)
