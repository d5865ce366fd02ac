// The stand-in password verifier; what it answers and records is described in
// password_standin.h.
#include <windows.h>

#include "password_standin.h"
#include "tests/win32/support/win32_test_support.h"

namespace {

HMODULE gSelf = nullptr;

DWORD ReadSetting(HKEY key, const char* name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

void WriteSetting(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND ShowDialog(HWND owner)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DialogProc;
    windowClass.hInstance = gSelf;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kVerifierDialogClass;
    RegisterClassA(&windowClass);  // fails harmlessly when already registered
    return CreateWindowExA(0, kVerifierDialogClass, kVerifierDialogTitle,
                           WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 240, 100,
                           owner, nullptr, gSelf, nullptr);
}

// Pumps the thread's messages as a modal dialog would, so that input and close
// requests reach the saver window while the check runs, until the time is up or
// the dialog window is closed. A quit message is put back for the caller's loop.
void HoldDialog(HWND dialog, DWORD holdMs)
{
    PumpUntil([dialog] { return dialog && !IsWindow(dialog); }, holdMs);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) gSelf = instance;
    return TRUE;
}

extern "C" BOOL WINAPI VerifyScreenSavePwd(HWND window)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kVerifierTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    WriteSetting(key, kVerifierCallsValue, ReadSetting(key, kVerifierCallsValue) + 1);
    WriteSetting(key, kVerifierWindowValue, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window)));
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(gSelf, path, sizeof(path));
    if (length > 0 && length < sizeof(path))
        RegSetValueExA(key, kVerifierLoadedFromValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), length + 1);
    const BOOL answer = ReadSetting(key, kVerifierAnswerValue) != 0 ? TRUE : FALSE;
    const DWORD holdMs = ReadSetting(key, kVerifierHoldValue);
    const bool crash = ReadSetting(key, kVerifierCrashValue) == 1;
    RegCloseKey(key);

    if (crash) {
        // A real fault, not a C++ exception: what a broken verifier would do.
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (holdMs > 0) {
        HWND dialog = ShowDialog(window);
        HoldDialog(dialog, holdMs);
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    }
    return answer;
}
