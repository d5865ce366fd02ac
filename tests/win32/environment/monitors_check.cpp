// monitors_check MONITORS WIDTH HEIGHT: exits with 0 when Wine reports that
// many monitors and a virtual screen of that size at (0, 0), the primary
// monitor at (0, 0) too; else prints what it found and exits with 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoA(monitor, &info);
    std::printf("monitor (%ld, %ld)-(%ld, %ld)%s\n", info.rcMonitor.left, info.rcMonitor.top,
                info.rcMonitor.right, info.rcMonitor.bottom,
                (info.dwFlags & MONITORINFOF_PRIMARY) ? " primary" : "");
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: monitors_check MONITORS WIDTH HEIGHT\n");
        return 2;
    }
    const int monitors = GetSystemMetrics(SM_CMONITORS);
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const POINT origin{0, 0};
    MONITORINFO primary{};
    primary.cbSize = sizeof primary;
    GetMonitorInfoA(MonitorFromPoint(origin, MONITOR_DEFAULTTONULL), &primary);
    std::printf("%d monitors, virtual screen (%d, %d) %d x %d, primary %d x %d\n", monitors, left, top, width,
                height, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0);
    const bool expected = monitors == std::atoi(argv[1]) && left == 0 && top == 0 && width == std::atoi(argv[2]) &&
                          height == std::atoi(argv[3]) && (primary.dwFlags & MONITORINFOF_PRIMARY);
    return expected ? 0 : 1;
}
