#include "closing_support.h"

#include <cstdio>

std::vector<SeenMessage> gSeen;

namespace {

constexpr char kTestClass[] = "FenwarthClosingTestSaver";
constexpr char kDesktopBackupKey[] = "Software\\Fenwarth Tests\\Closing desktop backup";

LRESULT CALLBACK TestSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) GetCursorPos(&gFrame.lastCursorPos);
    gSeen.push_back({message, wParam, lParam, gFrame.checkingPassword});
    return DefaultSaverProc(window, message, wParam, lParam);
}

std::string MessageName(UINT message)
{
    switch (message) {
    case WM_CLOSE: return "WM_CLOSE";
    case WM_APP: return "WM_APP";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_SETCURSOR: return "WM_SETCURSOR";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    }
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", message);
    return text;
}

std::string Describe(const SeenMessage& seen)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%s wParam=0x%lX lParam=0x%lX %s", MessageName(seen.message).c_str(),
                  static_cast<unsigned long>(seen.wParam), static_cast<unsigned long>(seen.lParam),
                  seen.duringCheck ? "during the check" : "outside a check");
    return text;
}

}  // namespace

void ClearSeen() { gSeen.clear(); }

std::vector<SeenMessage> SeenOf(std::initializer_list<UINT> wanted)
{
    std::vector<SeenMessage> picked;
    for (const SeenMessage& seen : gSeen)
        for (UINT message : wanted)
            if (seen.message == message) picked.push_back(seen);
    return picked;
}

std::string CompareSequence(const std::vector<SeenMessage>& got, const std::vector<SeenMessage>& wanted)
{
    for (size_t i = 0; i < got.size() || i < wanted.size(); ++i) {
        if (i >= got.size()) return "message " + std::to_string(i) + ": got nothing, expected " + Describe(wanted[i]);
        if (i >= wanted.size()) return "message " + std::to_string(i) + ": got " + Describe(got[i]) + ", expected nothing";
        const SeenMessage& g = got[i];
        const SeenMessage& w = wanted[i];
        if (g.message != w.message || g.wParam != w.wParam || g.lParam != w.lParam || g.duringCheck != w.duringCheck)
            return "message " + std::to_string(i) + ": got " + Describe(g) + ", expected " + Describe(w);
    }
    return "";
}

void ResetFrame()
{
    UnloadPasswordCheck();
    SetScreenSaverRunning(FALSE);  // a failed test must not leave it to the next
    gFrame = FrameState{};
    gFrame.instance = GetModuleHandleA(nullptr);
}

HWND CreateTestSaver(bool visible)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass = {};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = TestSaverProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = kTestClass;  // no class cursor, like the saver's
        registered = RegisterClassA(&windowClass) != 0;
    }
    HWND window = CreateWindowExA(WS_EX_TOPMOST, kTestClass, "Closing Test", WS_POPUP | (visible ? WS_VISIBLE : 0),
                                  kTestWindowRect.left, kTestWindowRect.top,
                                  kTestWindowRect.right - kTestWindowRect.left,
                                  kTestWindowRect.bottom - kTestWindowRect.top, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    gFrame.saverWindow = window;
    return window;
}

void DestroyTestSaver(HWND& window)
{
    if (window && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
    gFrame.saverWindow = nullptr;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void PumpPendingExceptClose()
{
    MSG message;
    for (;;) {
        if (!PeekMessageA(&message, nullptr, 0, WM_CLOSE - 1, PM_REMOVE) &&
            !PeekMessageA(&message, nullptr, WM_CLOSE + 1, 0xFFFFFFFF, PM_REMOVE))
            return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int TakePostedCloses(HWND window, int* oddParameters)
{
    int count = 0;
    MSG message;
    while (PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
        ++count;
        if (oddParameters && (message.wParam != 0 || message.lParam != 0)) ++*oddParameters;
    }
    return count;
}

bool MoveCursor(POINT position)
{
    SetCursorPos(position.x, position.y);
    const DWORD start = GetTickCount();
    for (;;) {
        POINT now;
        if (GetCursorPos(&now) && now.x == position.x && now.y == position.y) return true;
        if (GetTickCount() - start >= kBoundedWaitMs) return false;
        Sleep(5);
        SetCursorPos(position.x, position.y);
    }
}

POINT Offset(POINT base, int dx, int dy) { return {base.x + dx, base.y + dy}; }

HCURSOR ArrowCursor() { return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)); }

bool RemoveDesktopKey()
{
    RestoreDesktopKey();
    HKEY backup;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopBackupKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool copied = RegCopyTreeA(HKEY_CURRENT_USER, kDesktopKey, backup) == ERROR_SUCCESS;
    RegCloseKey(backup);
    if (!copied) {
        RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopBackupKey);
        return false;
    }
    return RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopKey) == ERROR_SUCCESS && !KeyExists(HKEY_CURRENT_USER, kDesktopKey);
}

void RestoreDesktopKey()
{
    if (!KeyExists(HKEY_CURRENT_USER, kDesktopBackupKey)) return;
    HKEY desktop;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &desktop, nullptr) !=
        ERROR_SUCCESS)
        return;
    const bool copied = RegCopyTreeA(HKEY_CURRENT_USER, kDesktopBackupKey, desktop) == ERROR_SUCCESS;
    RegCloseKey(desktop);
    if (copied) RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopBackupKey);
}

void SetVerifier(DWORD answer, DWORD holdMs)
{
    SetDword(HKEY_CURRENT_USER, kVerifierTestKey, kVerifierAnswerValue, answer);
    SetDword(HKEY_CURRENT_USER, kVerifierTestKey, kVerifierHoldValue, holdMs);
}

DWORD VerifierDword(const char* name)
{
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kVerifierTestKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
    DWORD value = 0, size = sizeof(value);
    if (RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        value = 0;
    RegCloseKey(opened);
    return value;
}

std::string VerifierLoadedFrom()
{
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kVerifierTestKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return "";
    char path[MAX_PATH + 1] = "";
    DWORD size = MAX_PATH;
    if (RegQueryValueExA(opened, kVerifierLoadedFromValue, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size) !=
        ERROR_SUCCESS)
        path[0] = 0;
    RegCloseKey(opened);
    return path;
}

std::string LoadedModulePath(HMODULE module)
{
    char path[MAX_PATH] = "";
    const DWORD length = module ? GetModuleFileNameA(module, path, sizeof(path)) : 0;
    return length > 0 && length < sizeof(path) ? path : "";
}

void CleanUpAfterEarlierRuns()
{
    RestoreDesktopKey();
    RestorePasswordSetting();
    DeleteFileA(SystemVerifierPath().c_str());
    ClearVerifierValues();
}
