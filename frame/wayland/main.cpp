// A stand-in entry for the Wayland loop until the one program chooses its window system.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/wayland/saver_loop.h"
#include "frame/x11/stop_signals.h"

int main(int argc, char** argv)
{
    WaylandShape shape = WaylandShape::Saver;
    uint32_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-background") == 0) shape = WaylandShape::Background;
        if (std::strcmp(argv[i], "-window") == 0) shape = WaylandShape::Window;
        if (std::strcmp(argv[i], "-seed") == 0 && i + 1 < argc) seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    }
    const int stopFd = WatchStopSignals();
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "fenwarth: no compositor\n");
        return 1;
    }
    const int status = RunWaylandLoop(display, shape, seed, stopFd);
    wl_display_disconnect(display);
    return status;
}
