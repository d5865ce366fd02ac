// Monitor listing for the full-screen window. EnumDisplayMonitors and
// GetMonitorInfoA came with Windows 98 and 2000; importing them would stop the
// file from loading on Windows 95 and NT 4.0, so they are looked up in the
// already loaded USER32.
#include "field/win32/monitors.h"

#include <algorithm>

namespace {

constexpr char kUserModuleName[] = "USER32.DLL";
constexpr char kEnumMonitorsName[] = "EnumDisplayMonitors";
constexpr char kMonitorInfoName[] = "GetMonitorInfoA";

using EnumDisplayMonitorsProc = BOOL(WINAPI*)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
using GetMonitorInfoProc = BOOL(WINAPI*)(HMONITOR, MONITORINFO*);

struct MonitorList {
    GetMonitorInfoProc getInfo;
    POINT origin;  // the client area's top left on the virtual screen
    RECT client;
    RECT* areas;
    int count;
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& list = *reinterpret_cast<MonitorList*>(data);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!list.getInfo(monitor, &info)) return TRUE;
    const RECT& m = info.rcMonitor;
    const RECT& c = list.client;
    const RECT area = {std::max(m.left - list.origin.x, c.left), std::max(m.top - list.origin.y, c.top),
                       std::min(m.right - list.origin.x, c.right), std::min(m.bottom - list.origin.y, c.bottom)};
    if (area.left >= area.right || area.top >= area.bottom) return TRUE;
    if (list.count == kMaxMonitors) return FALSE;
    list.areas[list.count] = area;
    if (info.dwFlags & MONITORINFOF_PRIMARY) {
        list.areas[list.count] = list.areas[0];
        list.areas[0] = area;
    }
    ++list.count;
    return TRUE;
}

}  // namespace

int ListMonitorAreas(HWND window, const RECT& client, RECT areas[kMaxMonitors])
{
    areas[0] = client;
    if (GetParent(window) != nullptr) return 1;
    HMODULE user = GetModuleHandleA(kUserModuleName);
    if (user == nullptr) return 1;
    auto enumMonitors = reinterpret_cast<EnumDisplayMonitorsProc>(
        reinterpret_cast<void*>(GetProcAddress(user, kEnumMonitorsName)));
    auto getInfo = reinterpret_cast<GetMonitorInfoProc>(
        reinterpret_cast<void*>(GetProcAddress(user, kMonitorInfoName)));
    if (enumMonitors == nullptr || getInfo == nullptr) return 1;

    MonitorList list = {getInfo, {0, 0}, client, areas, 0};
    ClientToScreen(window, &list.origin);
    // Nothing listed leaves areas[0] as it was: the whole client area.
    enumMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&list));
    return list.count > 0 ? list.count : 1;
}
