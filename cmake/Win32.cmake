# The 32-bit Windows build: static runtime so FENWARTH.SCR needs no DLL of MinGW's.
add_link_options(-static -static-libgcc -static-libstdc++)
set(FENWARTH_TEST_CORE fenwarth_core)

# Everything of the saver but WinMain, so the Win32 tests can link it.
add_library(fenwarth_win32 STATIC)
target_link_libraries(fenwarth_win32 PUBLIC fenwarth_core user32 gdi32 advapi32)
foreach(dir common field palette frame resources)
    add_subdirectory(${dir})
endforeach()

# The module definition names the module and exports the hooks; CMake hands a
# .def source to the linker only for libraries, so it goes in as a link input.
# The resources (an object library of resources/) bring icon, dialogs, strings.
add_executable(fenwarth_scr WIN32 frame/win32/win_main.cpp)
target_link_libraries(fenwarth_scr PRIVATE fenwarth_resources fenwarth_win32)
target_link_options(fenwarth_scr PRIVATE ${PROJECT_SOURCE_DIR}/resources/win32/fenwarth.def)
set_target_properties(fenwarth_scr PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/resources/win32/fenwarth.def)
set_target_properties(fenwarth_scr PROPERTIES OUTPUT_NAME FENWARTH SUFFIX .SCR
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
# Symbols are for debugging builds; a shipped saver stays small.
target_link_options(fenwarth_scr PRIVATE $<$<CONFIG:Release>:-s>)

add_subdirectory(tools/preview-host)
