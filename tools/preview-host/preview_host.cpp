// A stand-in for the settings page's preview area: a window whose client area
// is the size of that page's preview (152 x 112 unless told otherwise), which
// can start the saver inside itself with /p and its window number. It reports,
// one JSON line each on stdout, its own handle, the help and context-menu
// requests its child hands up, and the saver's exit status. Closing the window
// ends the preview, as leaving the settings page does; when the saver ends on
// its own, the host ends too. It never ends the saver by force.
// With --desktop the desktop window is the parent instead: run inside a Wine
// virtual desktop of the preview's size, that is the one way to see the
// preview under Wine 8, which shows no child window another process draws.
//   preview-host [--size WxH] [--seconds N] [--desktop] [--saver PATH]
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPreviewWidth = 152;   // pixels, client area of the settings page's preview
constexpr int kPreviewHeight = 112;  // pixels
constexpr DWORD kSaverEndWaitMs = 10000;  // ms the saver gets to end after its parent has gone
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr char kHostClass[] = "FenwarthPreviewHost";
constexpr char kHostTitle[] = "Fenwarth preview";

HANDLE gSaver = nullptr;  // the saver process this host started, if any

void Report(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CONTEXTMENU:
        Report("{\"message\":\"WM_CONTEXTMENU\",\"wparam\":%lu,\"lparam\":%ld,\"host\":%lu}",
               static_cast<unsigned long>(wParam), static_cast<long>(lParam),
               static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
        return 0;
    case WM_HELP:
        Report("{\"message\":\"WM_HELP\",\"wparam\":%lu,\"lparam\":%ld,\"host\":%lu}",
               static_cast<unsigned long>(wParam), static_cast<long>(lParam),
               static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
        return TRUE;
    case WM_TIMER:
        if (wParam == kLifetimeTimer) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

HWND CreateHost(int width, int height)
{
    WNDCLASSA hostClass = {};
    hostClass.lpfnWndProc = HostWindowProc;
    hostClass.hInstance = GetModuleHandleA(nullptr);
    hostClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    hostClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    hostClass.lpszClassName = kHostClass;
    if (!RegisterClassA(&hostClass)) return nullptr;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | WS_VISIBLE;
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, style, FALSE);
    return CreateWindowExA(0, kHostClass, kHostTitle, style, 100, 100, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, hostClass.hInstance, nullptr);
}

bool StartSaver(const char* saver, HWND host)
{
    char command[MAX_PATH + 32];
    const int length = std::snprintf(command, sizeof(command), "\"%s\" /p %lu", saver,
                                     static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(host)));
    if (length < 0 || length >= static_cast<int>(sizeof(command))) return false;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    gSaver = process.hProcess;
    Report("{\"saver_pid\":%lu}", static_cast<unsigned long>(process.dwProcessId));
    return true;
}

// The message loop, which also notices the saver ending by itself.
void RunHost()
{
    for (;;) {
        const DWORD waited = MsgWaitForMultipleObjects(gSaver ? 1 : 0, &gSaver, FALSE, INFINITE, QS_ALLINPUT);
        if (gSaver && waited == WAIT_OBJECT_0) return;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

int Usage(const char* bad)
{
    std::fprintf(stderr, "preview-host: bad argument %s\nusage: preview-host [--size WxH] [--seconds N] [--desktop] [--saver PATH]\n", bad);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int width = kPreviewWidth, height = kPreviewHeight, seconds = 0;
    const char* saver = nullptr;
    bool useDesktop = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) return Usage(argv[i]);
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--desktop") == 0) {
            useDesktop = true;
        } else if (std::strcmp(argv[i], "--saver") == 0 && i + 1 < argc) {
            saver = argv[++i];
        } else {
            return Usage(argv[i]);
        }
    }

    // The desktop cannot be destroyed by a timer of ours: it lives as long as its virtual desktop.
    if (useDesktop && seconds > 0) return Usage("--seconds with --desktop");
    HWND host = useDesktop ? GetDesktopWindow() : CreateHost(width, height);
    if (!host) {
        std::fprintf(stderr, "preview-host: cannot create the window\n");
        return 1;
    }
    Report("{\"host\":%lu}", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(host)));
    if (seconds > 0) SetTimer(host, kLifetimeTimer, static_cast<UINT>(seconds) * 1000, nullptr);
    if (saver && !StartSaver(saver, host)) {
        std::fprintf(stderr, "preview-host: cannot start %s\n", saver);
        DestroyWindow(host);
        return 1;
    }

    RunHost();
    if (IsWindow(host)) DestroyWindow(host);
    if (!gSaver) return 0;
    DWORD status = STILL_ACTIVE;
    if (WaitForSingleObject(gSaver, kSaverEndWaitMs) == WAIT_OBJECT_0) GetExitCodeProcess(gSaver, &status);
    Report("{\"saver_exit\":%ld}", static_cast<long>(status));
    CloseHandle(gSaver);
    return status == STILL_ACTIVE ? 1 : static_cast<int>(status);
}
