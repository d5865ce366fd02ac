// The saver frame: the entry modes, the saver window with its message loop, and
// closing on input. This file holds the window: one topmost popup over every
// monitor (the virtual screen) or one preview child filling its parent, and the
// housekeeping FrameWindowProc does before ScreenSaverProc sees a message. It
// never starts a second full-screen saver, never loads the input-method module
// (it only uses one already loaded), and never returns with the password
// verifier still loaded.
#include "frame/win32/saver_window.h"

#include "common/win32/frame_state.h"
#include "field/win32/screen_saver_proc.h"
#include "frame/win32/closing.h"
#include "resources/win32/resource_ids.h"

namespace {

constexpr char kImmModuleName[] = "IMM32.DLL";
constexpr char kImmAssociateName[] = "ImmAssociateContext";

// Keyboard input must reach the saver as key messages, not be composed by an
// input method; the module is only looked up, since loading it would be a side
// effect of its own.
void DetachInputContext(HWND window)
{
    gFrame.immModule = GetModuleHandleA(kImmModuleName);
    gFrame.immAssociateContext = nullptr;
    gFrame.savedImmContext = nullptr;
    if (!gFrame.immModule) return;
    gFrame.immAssociateContext = reinterpret_cast<ImmAssociateContextProc>(
        reinterpret_cast<void*>(GetProcAddress(gFrame.immModule, kImmAssociateName)));
    if (gFrame.immAssociateContext) gFrame.savedImmContext = gFrame.immAssociateContext(window, nullptr);
}

void RestoreInputContext(HWND window)
{
    if (gFrame.immModule && gFrame.immAssociateContext && gFrame.savedImmContext)
        gFrame.immAssociateContext(window, gFrame.savedImmContext);
    gFrame.savedImmContext = nullptr;
}

// The settings page owns help for its preview area; tell it, naming itself, as
// it would see the request on its own window. WM_HELP carries a pointer that
// lives only for this call, so the platform refuses to post it: it is sent,
// with a bound so that a stuck settings page cannot stop the preview.
LRESULT ForwardHelpToParent(HWND window, UINT message, LPARAM lParam)
{
    HWND parent = GetParent(window);
    if (!parent || !IsWindow(parent)) return 1;
    const WPARAM self = reinterpret_cast<WPARAM>(parent);
    if (message == WM_HELP) {
        DWORD_PTR ignored;
        SendMessageTimeoutA(parent, message, self, lParam, SMTO_ABORTIFHUNG, kHelpForwardTimeoutMs, &ignored);
    } else {
        PostMessageA(parent, message, self, lParam);
    }
    return 1;
}

bool IsSwallowedCommand(WPARAM command)
{
    return command == SC_NEXTWINDOW || command == SC_PREVWINDOW || command == SC_SCREENSAVE;
}

WNDCLASSA SaverClass()
{
    WNDCLASSA saverClass = {};
    saverClass.style = kSaverClassStyle;
    saverClass.lpfnWndProc = FrameWindowProc;
    saverClass.cbClsExtra = 0;
    saverClass.cbWndExtra = 0;
    saverClass.hInstance = gFrame.instance;
    saverClass.hIcon = LoadIconA(gFrame.instance, MAKEINTRESOURCEA(IDI_FENWARTH));
    saverClass.hCursor = nullptr;
    saverClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    saverClass.lpszMenuName = nullptr;
    saverClass.lpszClassName = kSaverClassName;
    return saverClass;
}

// Every monitor: the virtual screen, whose origin is negative where a monitor
// lies left of or above the primary. Windows 95 and NT 4.0 have no such metrics
// (they answer 0): the primary screen there.
void VirtualScreen(int& left, int& top, int& width, int& height)
{
    width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width > 0 && height > 0) {
        left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        return;
    }
    left = 0;
    top = 0;
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

int RunMessageLoop()
{
    MSG message = {};
    BOOL got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // -1 (a failed call) would repeat for ever; end as if the window had gone.
    return got == 0 ? static_cast<int>(message.wParam) : kNoSaverWindow;
}

}  // namespace

int RunSaver(HWND parent)
{
    const WNDCLASSA saverClass = SaverClass();
    DWORD style;
    DWORD exStyle;
    const char* title;
    int left = 0;
    int top = 0;
    int width;
    int height;

    gFrame.isPreview = parent != nullptr;
    if (gFrame.isPreview) {
        RECT client = {0, 0, 0, 0};
        GetClientRect(parent, &client);
        width = client.right;
        height = client.bottom;
        style = kPreviewStyle;
        exStyle = 0;
        title = kPreviewTitle;
    } else {
        VirtualScreen(left, top, width, height);
        style = kFullScreenStyle;
        exStyle = kFullScreenExStyle;
        title = kFullScreenTitle;
        // A preview does not count: only a full-screen saver carries this title.
        HWND running = FindWindowA(kSaverClassName, kFullScreenTitle);
        if (running) {
            SetForegroundWindow(running);
            return 0;
        }
        LoadPasswordCheck();
    }

    HWND window = nullptr;
    const bool registered = RegisterClassA(&saverClass) != 0;
    if (registered) {
        window = CreateWindowExA(exStyle, kSaverClassName, title, style, left, top, width, height, parent, nullptr,
                                 gFrame.instance, nullptr);
    }

    int result = kNoSaverWindow;
    if (window) {
        gFrame.saverWindow = window;
        if (!gFrame.isPreview) SetForegroundWindow(window);
        result = RunMessageLoop();
    } else {
        // A window that failed after its creation message has posted its quit
        // already; it must not end a later loop of this thread.
        MSG stale;
        PeekMessageA(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        // A parent that went while the preview was being made ends the preview
        // as it would have ended a running one.
        if (gFrame.isPreview && !IsWindow(parent)) result = 0;
    }
    gFrame.saverWindow = nullptr;
    // The class goes with its only window, so a later run in this process can
    // register it again.
    if (registered) UnregisterClassA(kSaverClassName, gFrame.instance);
    UnloadPasswordCheck();
    return result;
}

LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        gFrame.saverWindow = window;
        DetachInputContext(window);
        GetCursorPos(&gFrame.lastCursorPos);
        if (!gFrame.isPreview) HideCursor();
        break;
    case WM_DESTROY:
        RestoreInputContext(window);
        PostQuitMessage(0);
        break;
    case WM_SETTEXT:
        return 0;
    case WM_PAINT:
        if (gFrame.closeConfirmed) return DefWindowProcA(window, message, wParam, lParam);
        if (!gFrame.isPreview) HideCursor();
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        if (gFrame.isPreview) return ForwardHelpToParent(window, message, lParam);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (gFrame.closeConfirmed) return DefWindowProcA(window, message, wParam, lParam);
        break;
    case WM_SYSCOMMAND:
        // Task switching and a nested saver start would uncover the desktop.
        if (!gFrame.isPreview && IsSwallowedCommand(wParam)) return 0;
        break;
    case WM_TIMER:
        if (gFrame.closeConfirmed) return 0;
        Sleep(0);
        break;
    }
    return ScreenSaverProc(window, message, wParam, lParam);
}
