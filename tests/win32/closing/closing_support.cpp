/*
 * Gives the closing tests a real window, real cursor moves and registry values that steer and
 * report on the verifier. The window procedure adds each message to gSeen and then passes it to
 * DefaultSaverProc, so a test can compare what arrived with what the frame did. Creating and
 * destroying the window also sets and clears gFrame.saverWindow. Of the two queue helpers, one
 * dispatches around WM_CLOSE and the other then takes the closes out to be counted.
 */
#include "closing_support.h"

std::vector<MessageEntry> gSeen;

namespace {

constexpr char kTestClass[] = "FenwarthClosingTestSaver";

LRESULT CALLBACK TestSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) GetCursorPos(&gFrame.lastCursorPos);
    // Recorded before DefaultSaverProc runs, so a message stands ahead of those sent while it is
    // handled, and kNested tells the state on arrival.
    gSeen.push_back({message, kParameters | (gFrame.checkingPassword ? kNested : 0u), wParam, lParam});
    return DefaultSaverProc(window, message, wParam, lParam);
}

}  // namespace

void ClearSeen() { gSeen.clear(); }

std::vector<MessageEntry> SeenOf(std::initializer_list<UINT> wanted) { return MessagesOf(gSeen, wanted); }

HWND CreateTestSaver(bool visible)
{
    // The class lasts as long as the process, and registering its name twice fails. A failed try
    // leaves this false, so the next call tries again.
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
    // The window may already have closed itself during the test.
    if (window && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
    gFrame.saverWindow = nullptr;
    // Empties the thread's queue, so that nothing left over reaches the next test.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void PumpPendingExceptClose()
{
    MSG message;
    for (;;) {
        // WM_CLOSE is 0x10, so the ranges are 0 to 0x0F and 0x11 upward. The second is looked at
        // only when the first is empty.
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
        // Adds to the caller's count, which must therefore start at 0.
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
        // The unsigned difference stays right when the tick count wraps to 0.
        if (GetTickCount() - start >= kBoundedWaitMs) return false;
        Sleep(5);
        SetCursorPos(position.x, position.y);
    }
}

POINT Offset(POINT base, int dx, int dy) { return {base.x + dx, base.y + dy}; }

HCURSOR ArrowCursor() { return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)); }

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
    // One byte longer than the size passed and zeroed, so the path ends even if the stored value
    // has no terminator.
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
    // A length equal to the buffer size means a truncated path, which gives "" just as a null
    // module does.
    const DWORD length = module ? GetModuleFileNameA(module, path, sizeof(path)) : 0;
    return length > 0 && length < sizeof(path) ? path : "";
}
