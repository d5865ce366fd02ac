// The configure box and its hooks. The saver has nothing to configure, so the
// box only informs; the hooks must never keep or write a setting, and the
// template choice must never fall back on the platform's loader, which would
// show the neutral version to everyone.
#include "resources/win32/configure_dialog.h"

#include "resources/win32/resource_ids.h"

extern "C" BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;  // the platform puts the focus on the first tab stop
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, TRUE);
            return TRUE;
        case IDCANCEL:  // Escape and the close box
            EndDialog(dialog, FALSE);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

extern "C" BOOL WINAPI RegisterDialogClasses(HANDLE) { return TRUE; }

namespace {

struct LanguageSearch {
    LANGID wanted;
    LANGID best;
    int bestRank;  // 0 none, 1 neutral, 2 same primary language, 3 exact
};

BOOL CALLBACK RankLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR context)
{
    LanguageSearch& search = *reinterpret_cast<LanguageSearch*>(context);
    int rank = 0;
    if (language == search.wanted) {
        rank = 3;
    } else if (PRIMARYLANGID(language) == PRIMARYLANGID(search.wanted) && PRIMARYLANGID(language) != LANG_NEUTRAL) {
        rank = 2;
    } else if (language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) {
        rank = 1;
    }
    if (rank > search.bestRank) {
        search.best = language;
        search.bestRank = rank;
    }
    return TRUE;
}

}  // namespace

// The languages are listed rather than asked for one by one: FindResourceEx
// itself falls back to another language when the one asked for is missing.
LPCDLGTEMPLATEA FindConfigureTemplateFor(HINSTANCE instance, LANGID language)
{
    LanguageSearch search = {language, 0, 0};
    EnumResourceLanguagesA(instance, RT_DIALOG, MAKEINTRESOURCEA(IDD_CONFIGURE), RankLanguage,
                           reinterpret_cast<LONG_PTR>(&search));
    if (search.bestRank == 0) {
        return nullptr;
    }
    HRSRC found = FindResourceExA(instance, RT_DIALOG, MAKEINTRESOURCEA(IDD_CONFIGURE), search.best);
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(instance, found);
    return loaded == nullptr ? nullptr : static_cast<LPCDLGTEMPLATEA>(LockResource(loaded));
}

// The user's language, not the interface language: the latter does not exist
// on the systems of the saver's generation.
LPCDLGTEMPLATEA FindConfigureTemplate(HINSTANCE instance)
{
    return FindConfigureTemplateFor(instance, GetUserDefaultLangID());
}
