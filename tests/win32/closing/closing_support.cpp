#include "closing_support.h"

#include <cstdio>

std::vector<SeenMessage> gSeen;

namespace {

constexpr char kTestClass[] = "FenwarthClosingTestSaver";
constexpr char kTestsKey[] = "Software\\Fenwarth Tests";
constexpr char kDesktopBackupKey[] = "Software\\Fenwarth Tests\\Closing desktop backup";
constexpr char kSettingBackupKey[] = "Software\\Fenwarth Tests\\Closing password setting backup";

LRESULT CALLBACK TestSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) GetCursorPos(&gFrame.lastCursorPos);
    gSeen.push_back({message, wParam, lParam, gFrame.checkingPassword});
    return DefaultSaverProc(window, message, wParam, lParam);
}

bool KeyExists(HKEY root, const char* key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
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

BOOL RunningFlag()
{
    BOOL running = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    return running;
}

void SavePasswordSetting()
{
    RestorePasswordSetting();
    HKEY desktop;
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    bool present = false;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &desktop) == ERROR_SUCCESS) {
        if (RegQueryValueExA(desktop, kUsePasswordValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            data.resize(size);
            present = RegQueryValueExA(desktop, kUsePasswordValue, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
            data.resize(size);
        }
        RegCloseKey(desktop);
    }
    if (present) SetValue(HKEY_CURRENT_USER, kSettingBackupKey, "Value", type, data.data(), static_cast<DWORD>(data.size()));
    SetDword(HKEY_CURRENT_USER, kSettingBackupKey, "Present", present ? 1 : 0);
}

void RestorePasswordSetting()
{
    HKEY backup;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingBackupKey, 0, KEY_READ, &backup) != ERROR_SUCCESS) return;
    DWORD present = 0, size = sizeof(present);
    if (RegQueryValueExA(backup, "Present", nullptr, nullptr, reinterpret_cast<BYTE*>(&present), &size) != ERROR_SUCCESS)
        present = 0;
    DWORD type = 0;
    std::vector<BYTE> data;
    size = 0;
    if (present && RegQueryValueExA(backup, "Value", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        data.resize(size);
        if (RegQueryValueExA(backup, "Value", nullptr, &type, data.data(), &size) != ERROR_SUCCESS) present = 0;
        data.resize(size);
    }
    RegCloseKey(backup);
    if (present)
        SetValue(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue, type, data.data(), static_cast<DWORD>(data.size()));
    else
        DeleteValue(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue);
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingBackupKey);
}

bool SetValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY opened;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    const bool done =
        RegSetValueExA(opened, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return done;
}

bool SetDword(HKEY root, const char* key, const char* name, DWORD value)
{
    return SetValue(root, key, name, REG_DWORD, &value, sizeof(value));
}

void DeleteValue(HKEY root, const char* key, const char* name)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return;
    RegDeleteValueA(opened, name);
    RegCloseKey(opened);
}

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

void ClearVerifierValues()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, kVerifierTestKey);
    // Leave the shared parent only when nothing else of the tests lives there.
    HKEY parent;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, KEY_READ, &parent) == ERROR_SUCCESS) {
        DWORD subkeys = 0, values = 0;
        const bool empty = RegQueryInfoKeyA(parent, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                           subkeys == 0 && values == 0;
        RegCloseKey(parent);
        if (empty) RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);
    }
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

std::string StandInBuildPath()
{
    // The build tree's Unix path, seen through the prefix's Z: drive.
    std::string path = "Z:";
    for (const char* c = FENWARTH_STANDIN_PATH; *c; ++c) path += *c == '/' ? '\\' : *c;
    return path;
}

std::string SystemVerifierPath()
{
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof(directory));
    if (length == 0 || length >= sizeof(directory)) return "";
    return std::string(directory) + "\\PASSWORD.CPL";
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool InstallStandIn(const std::string& destination)
{
    return CopyFileA(StandInBuildPath().c_str(), destination.c_str(), FALSE) != 0;
}

bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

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
