#pragma once
// Which window system fenwarth speaks, chosen at run time as the portable media
// libraries choose theirs: Wayland when WAYLAND_DISPLAY names a compositor and
// no X11 target is asked for, X11 otherwise; -wayland and -x11 (and
// -background, which is Wayland's) decide alone. Platform-free.
#include "frame/options.h"

enum class WindowSystem { X11, Wayland };

// waylandDisplay is WAYLAND_DISPLAY, or null when unset.
WindowSystem ChooseWindowSystem(const SaverOptions& options, const char* waylandDisplay);

// Whether a compositor that does not answer leaves X11 to try: only when the
// environment chose Wayland, not the command line.
inline bool FallsBackToX11(const SaverOptions& options)
{
    return options.windowSystem == WindowSystemAsked::Either;
}
