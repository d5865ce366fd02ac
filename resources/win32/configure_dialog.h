#pragma once
// The configure box's exported hooks.
#include <windows.h>

extern "C" BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" BOOL WINAPI RegisterDialogClasses(HANDLE instance);

// The template of the configure dialog in the user's language, else the
// language-neutral one (the platform's loader would prefer neutral); null if none.
LPCDLGTEMPLATEA FindConfigureTemplate(HINSTANCE instance);
// The same choice for a given language: that very language, else one with
// the same primary language, else neutral.
LPCDLGTEMPLATEA FindConfigureTemplateFor(HINSTANCE instance, LANGID language);
