// Monitor listing for the full-screen window. EnumDisplayMonitors and
// GetMonitorInfoA came with Windows 98 and 2000; importing them would stop the
// file from loading on Windows 95 and NT 4.0, so they are looked up in the
// already loaded USER32.
#include "field/win32/monitors.h"

#include "common/win32/rect.h"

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

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& list = *reinterpret_cast<MonitorList*>(data);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!list.getInfo(monitor, &info)) return TRUE;
    return AddMonitorArea(list.areas, FromRECT(info.rcMonitor), (info.dwFlags & MONITORINFOF_PRIMARY) != 0);
}

// Nothing is listed where the functions are missing.
void AddEveryMonitor(MonitorList& list)
{
    HMODULE user = GetModuleHandleA(kUserModuleName);
    if (user == nullptr) return;
    auto enumMonitors = reinterpret_cast<EnumDisplayMonitorsProc>(
        reinterpret_cast<void*>(GetProcAddress(user, kEnumMonitorsName)));
    list.getInfo = reinterpret_cast<GetMonitorInfoProc>(
        reinterpret_cast<void*>(GetProcAddress(user, kMonitorInfoName)));
    if (enumMonitors == nullptr || list.getInfo == nullptr) return;
    enumMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&list));
}

}  // namespace

AreaList ListMonitorAreas(HWND window, const RECT& client)
{
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    MonitorList list = {nullptr, StartAreaList(FromRECT(client), Point{origin.x, origin.y})};
    if (GetParent(window) == nullptr) AddEveryMonitor(list);
    FinishAreaList(list.areas);  // with no monitor listed, the whole client area
    return list.areas;
}
