#include "frame/window_system.h"

WindowSystem ChooseWindowSystem(const SaverOptions& options, const char* waylandDisplay)
{
    switch (options.windowSystem) {
    case WindowSystemAsked::X11: return WindowSystem::X11;
    case WindowSystemAsked::Wayland: return WindowSystem::Wayland;
    case WindowSystemAsked::Either: break;
    }
    const bool compositorNamed = waylandDisplay != nullptr && waylandDisplay[0] != '\0';
    return compositorNamed && !options.x11Target ? WindowSystem::Wayland : WindowSystem::X11;
}
