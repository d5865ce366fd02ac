// Monitor listing for the full-screen window. EnumDisplayMonitors and
// GetMonitorInfoA came with Windows 98 and 2000; importing them would stop the
// file from loading on Windows 95 and NT 4.0, so they are looked up in the
// already loaded USER32.
#include "field/win32/monitors.h"

namespace {

constexpr char kUserModuleName[] = "USER32.DLL";
constexpr char kEnumMonitorsName[] = "EnumDisplayMonitors";
constexpr char kMonitorInfoName[] = "GetMonitorInfoA";

using EnumDisplayMonitorsProc = BOOL(WINAPI*)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
using GetMonitorInfoProc = BOOL(WINAPI*)(HMONITOR, MONITORINFO*);

struct MonitorList {
    GetMonitorInfoProc getInfo;
    AreaList areas;
};

Rect FromRECT(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& list = *reinterpret_cast<MonitorList*>(data);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!list.getInfo(monitor, &info)) return TRUE;
    return AddMonitorArea(list.areas, FromRECT(info.rcMonitor), (info.dwFlags & MONITORINFOF_PRIMARY) != 0);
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

    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    MonitorList list = {getInfo, StartAreaList(FromRECT(client), Point{origin.x, origin.y})};
    enumMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&list));
    const int count = FinishAreaList(list.areas);
    for (int i = 0; i < count; ++i) {
        const Rect& a = list.areas.areas[i];
        areas[i] = RECT{a.left, a.top, a.right, a.bottom};
    }
    return count;
}
