#pragma once
// Platform modules are named by their full path in the system directory: a bare
// name would let a module of that name planted beside the saver or in the current
// directory be loaded and run in its place.
#include <windows.h>

// The module's own dependencies are looked up from the system directory too.
// Null when it does not load or the path cannot be built.
HMODULE LoadSystemModule(const char* file);
