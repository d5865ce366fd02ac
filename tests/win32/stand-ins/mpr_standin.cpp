// The stand-in password-change module; see mpr_standin.h.
#include <windows.h>

#include <cstdio>

#include "mpr_standin.h"

namespace {
// Set on process attach, so that GetModuleFileNameA names this copy of the module and not the
// program that loaded it.
HMODULE gSelf = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) gSelf = instance;
    return TRUE;
}

extern "C" DWORD WINAPI PwdChangePasswordA(LPCSTR provider, HWND parent, DWORD third, DWORD fourth)
{
    char record[4096] = "";
    const DWORD kept = GetEnvironmentVariableA(kPasswordChangeRecord, record, sizeof(record));
    // A length of 4096 or more means the earlier record did not fit the buffer, so it is dropped
    // and the new line starts a fresh one.
    if (kept >= sizeof(record)) record[0] = '\0';
    char path[MAX_PATH] = "";
    GetModuleFileNameA(gSelf, path, sizeof(path));
    char line[MAX_PATH + 128];
    std::snprintf(line, sizeof(line), "%s|%lu|%lu|%lu|%s\n", provider ? provider : "(null)",
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(parent)), static_cast<unsigned long>(third),
                  static_cast<unsigned long>(fourth), path);
    // Room for both parts in full, so joining them cuts nothing off.
    char joined[sizeof(record) + sizeof(line)];
    std::snprintf(joined, sizeof(joined), "%s%s", record, line);
    SetEnvironmentVariableA(kPasswordChangeRecord, joined);
    return 0;
}
