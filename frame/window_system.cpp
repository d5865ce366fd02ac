#include "frame/window_system.h"

#include <cstdio>

namespace {

bool Named(const char* variable) { return variable != nullptr && variable[0] != '\0'; }

}  // namespace

const char* WindowSystemName(WindowSystem system) { return system == WindowSystem::Wayland ? "Wayland" : "X11"; }

WindowSystem ChooseWindowSystem(const SaverOptions& options, const char* waylandDisplay)
{
    switch (options.windowSystem) {
    case WindowSystemAsked::X11: return WindowSystem::X11;
    case WindowSystemAsked::Wayland: return WindowSystem::Wayland;
    case WindowSystemAsked::Either: break;
    }
    return Named(waylandDisplay) && !options.x11Target ? WindowSystem::Wayland : WindowSystem::X11;
}

WindowSystemTries WindowSystemsToTry(const SaverOptions& options, const char* waylandDisplay,
                                     const char* x11Display)
{
    const WindowSystem chosen = ChooseWindowSystem(options, waylandDisplay);
    // Only when the environment chose: -wayland and -background mean Wayland alone.
    const bool fallsBack = chosen == WindowSystem::Wayland && options.windowSystem == WindowSystemAsked::Either &&
                           Named(x11Display);
    return fallsBack ? WindowSystemTries{{chosen, WindowSystem::X11}, 2} : WindowSystemTries{{chosen}, 1};
}

// Named, since a daemon logs it among its own lines.
void SaySeed(uint32_t seed) { std::fprintf(stderr, "%s: seed %u\n", kSaverName, static_cast<unsigned>(seed)); }
