#include "field/x11/monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace {

constexpr int kRandrMonitorsMajor = 1;  // RRGetMonitors came with RandR 1.5
constexpr int kRandrMonitorsMinor = 5;

bool HasRandrMonitors(Display* display)
{
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor)) return false;
    return major > kRandrMonitorsMajor || (major == kRandrMonitorsMajor && minor >= kRandrMonitorsMinor);
}

Rect MonitorRect(int x, int y, int width, int height) { return Rect{x, y, x + width, y + height}; }

bool AddRandrMonitors(Display* display, int screen, AreaList& list)
{
    if (!HasRandrMonitors(display)) return false;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
    if (monitors == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (!AddMonitorArea(list, MonitorRect(m.x, m.y, m.width, m.height), m.primary != 0)) break;
    }
    XRRFreeMonitors(monitors);
    return count > 0;
}

bool AddXineramaHeads(Display* display, AreaList& list)
{
    int event = 0;
    int error = 0;
    if (!XineramaQueryExtension(display, &event, &error) || !XineramaIsActive(display)) return false;
    int count = 0;
    XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
    if (heads == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        const XineramaScreenInfo& h = heads[i];
        // Xinerama names no primary: the server's first head is.
        if (!AddMonitorArea(list, MonitorRect(h.x_org, h.y_org, h.width, h.height), i == 0)) break;
    }
    XFree(heads);
    return count > 0;
}

}  // namespace

AreaList ListMonitorAreas(Display* display, int screen, const Rect& client, Point origin)
{
    AreaList list = StartAreaList(client, origin);
    if (!AddRandrMonitors(display, screen, list) && !AddXineramaHeads(display, list)) {
        AddMonitorArea(list, MonitorRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)), true);
    }
    FinishAreaList(list);
    return list;
}
