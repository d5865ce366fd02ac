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

add_executable(fenwarth_page ${FENWARTH_PAGE_SOURCES})
target_link_libraries(fenwarth_page PRIVATE fenwarth_core)
target_link_options(fenwarth_page PRIVATE
    # The WebAssembly inline, so that file:// works and nothing is fetched;
    # emcc's HTML minifier fails on this emscripten, and the file stays readable.
    -sSINGLE_FILE=1 -sMINIFY_HTML=0
    --shell-file ${FENWARTH_SHELL} ${FENWARTH_PRE_JS}
    "SHELL:--extern-pre-js ${PROJECT_SOURCE_DIR}/frame/web/scope_start.js"
    "SHELL:--extern-post-js ${PROJECT_SOURCE_DIR}/frame/web/scope_end.js"
    -sENVIRONMENT=web -sFILESYSTEM=0
    # A small start and growth by what is asked: the page's memory is the core's
    # and its picture, no more. The core keeps nothing large on the stack.
    -sTOTAL_STACK=256KB -sINITIAL_MEMORY=1MB -sALLOW_MEMORY_GROWTH=1 -sMEMORY_GROWTH_GEOMETRIC_STEP=0
    -sEXPORTED_FUNCTIONS=_FenwarthStartPictures,_FenwarthAdvance,_FenwarthPixels,_FenwarthChangedCount,_FenwarthChangedRects,_FenwarthColourThroughPalette,_FenwarthShownPalette,_FenwarthCyclingSteps
)
set_target_properties(fenwarth_page PROPERTIES OUTPUT_NAME fenwarth SUFFIX .html
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    LINK_DEPENDS "${FENWARTH_SHELL};${FENWARTH_PAGE_SCRIPTS};${FENWARTH_SCOPE_SCRIPTS}")
