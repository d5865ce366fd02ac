# The browser page: the core and the page's side of it compiled to WebAssembly
# and embedded, with the shell's markup and script, in one HTML file that needs
# nothing else, from disk or from any server.
# The markup carries the version and the licence: the page is often all a user has.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE FENWARTH_LICENSE_TEXT)
string(STRIP "${FENWARTH_LICENSE_TEXT}" FENWARTH_LICENSE_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/frame/web/shell.html ${PROJECT_BINARY_DIR}/shell.html @ONLY)
set(FENWARTH_SHELL ${PROJECT_BINARY_DIR}/shell.html)
# The script by role, in this order: the area's view, the palette's views, then
# the shell that picks one and runs it.
set(FENWARTH_PAGE_SCRIPTS
    ${PROJECT_SOURCE_DIR}/field/web/surfaces.js
    ${PROJECT_SOURCE_DIR}/palette/web/palette.js
    ${PROJECT_SOURCE_DIR}/frame/web/page.js
)
list(TRANSFORM FENWARTH_PAGE_SCRIPTS PREPEND "SHELL:--pre-js " OUTPUT_VARIABLE FENWARTH_PRE_JS)
# Around it all, the glue included, one function (frame/web/scope_start.js).
set(FENWARTH_SCOPE_SCRIPTS ${PROJECT_SOURCE_DIR}/frame/web/scope_start.js ${PROJECT_SOURCE_DIR}/frame/web/scope_end.js)

# The page carries the same code twice: built for WebAssembly SIMD, which
# evaluates the field two pixels at a time (common/lanes.h), and without it
# for engines that lack SIMD, where a module that uses it fails to compile.
# The first is the glue's own module; the second is embedded beside it as
# base64 text (kModuleWithoutSimd), and page.js instantiates it where the
# engine does not validate a SIMD instruction. Both are linked alike, so the
# one glue serves both.
# Every engine with SIMD also converts doubles to integers without trapping,
# which spares the conversions the range checks a trapping one needs.
fenwarth_add_core(fenwarth_core_simd)
target_compile_options(fenwarth_core_simd PUBLIC -msimd128 -mnontrapping-fptoint)
set(FENWARTH_PAGE_LINK_OPTIONS
    -sENVIRONMENT=web -sFILESYSTEM=0
    # A small start and growth by what is asked: the page's memory is the core's
    # and its picture, no more. The core keeps nothing large on the stack.
    -sTOTAL_STACK=256KB -sINITIAL_MEMORY=1MB -sALLOW_MEMORY_GROWTH=1 -sMEMORY_GROWTH_GEOMETRIC_STEP=0
    -sEXPORTED_FUNCTIONS=_FenwarthStartPictures,_FenwarthAdvance,_FenwarthPixels,_FenwarthChangedCount,_FenwarthChangedRects,_FenwarthColourThroughPalette,_FenwarthShownPalette,_FenwarthCyclingSteps
)

add_executable(fenwarth_page_without_simd ${FENWARTH_PAGE_SOURCES})
target_link_libraries(fenwarth_page_without_simd PRIVATE fenwarth_core)
target_link_options(fenwarth_page_without_simd PRIVATE ${FENWARTH_PAGE_LINK_OPTIONS})
set_target_properties(fenwarth_page_without_simd PROPERTIES OUTPUT_NAME fenwarth_without_simd SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/without_simd)
set(FENWARTH_MODULE_WITHOUT_SIMD ${PROJECT_BINARY_DIR}/without_simd/fenwarth_without_simd.wasm)
set(FENWARTH_MODULE_WITHOUT_SIMD_SCRIPT ${PROJECT_BINARY_DIR}/module_without_simd.js)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${FENWARTH_MODULE_WITHOUT_SIMD_SCRIPT}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/embed_module.py ${FENWARTH_MODULE_WITHOUT_SIMD}
        ${FENWARTH_MODULE_WITHOUT_SIMD_SCRIPT} kModuleWithoutSimd
    DEPENDS fenwarth_page_without_simd ${PROJECT_SOURCE_DIR}/cmake/embed_module.py
    COMMENT "Embedding the page's module without SIMD")
add_custom_target(fenwarth_module_without_simd DEPENDS ${FENWARTH_MODULE_WITHOUT_SIMD_SCRIPT})

add_executable(fenwarth_page ${FENWARTH_PAGE_SOURCES})
target_link_libraries(fenwarth_page PRIVATE fenwarth_core_simd)
add_dependencies(fenwarth_page fenwarth_module_without_simd)
target_link_options(fenwarth_page PRIVATE ${FENWARTH_PAGE_LINK_OPTIONS}
    # The WebAssembly inline, so that file:// works and nothing is fetched;
    # emcc's HTML minifier fails on this emscripten, and the file stays readable.
    -sSINGLE_FILE=1 -sMINIFY_HTML=0
    --shell-file ${FENWARTH_SHELL} ${FENWARTH_PRE_JS} "SHELL:--pre-js ${FENWARTH_MODULE_WITHOUT_SIMD_SCRIPT}"
    "SHELL:--extern-pre-js ${PROJECT_SOURCE_DIR}/frame/web/scope_start.js"
    "SHELL:--extern-post-js ${PROJECT_SOURCE_DIR}/frame/web/scope_end.js"
)
set_target_properties(fenwarth_page PROPERTIES OUTPUT_NAME fenwarth SUFFIX .html
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    LINK_DEPENDS "${FENWARTH_SHELL};${FENWARTH_PAGE_SCRIPTS};${FENWARTH_SCOPE_SCRIPTS};${FENWARTH_MODULE_WITHOUT_SIMD_SCRIPT}")
