# The 32-bit Windows build: static runtime so FENWARTH.SCR needs no DLL of MinGW's,
# and no SSE2, as on the Pentium-class machines of its generation.
add_compile_options(-mno-sse2 -mfpmath=387)
add_link_options(-static -static-libgcc -static-libstdc++)
set(FENWARTH_TEST_CORE fenwarth_core)
