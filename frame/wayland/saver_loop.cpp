#include "frame/wayland/saver_loop.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/posix/clock.h"
#include "common/posix/failure.h"
#include "field/drawing_areas.h"
#include "field/output_layout.h"
#include "field/wayland/monitors.h"
#include "field/wayland/pictures.h"
#include "field/wayland/surfaces.h"
#include "frame/wayland/input.h"
#include "wayland/fractional-scale-v1-client-protocol.h"
#include "wayland/viewporter-client-protocol.h"
// The layer shell names a parameter after a C++ keyword.
#define namespace layer_namespace
#include "wayland/wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "wayland/xdg-shell-client-protocol.h"

namespace {

constexpr char kProgram[] = "fenwarth";
constexpr int kExitEnded = 0;
constexpr char kTitle[] = "Fenwarth";
constexpr char kAppId[] = "fenwarth";
constexpr char kLayerNamespace[] = "fenwarth";
// The highest version of each global whose events the listeners here handle.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kLayerShellVersion = 4;
constexpr uint32_t kWmBaseVersion = 2;
constexpr uint32_t kAllEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                               ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
constexpr uint32_t kKeyboardExclusive = 1;  // ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE, and true before v4
constexpr uint32_t kKeyboardNone = 0;

struct Loop;

// One drawing area: a surface on one output (or the own window), its buffers and its picture.
struct Area {
    Loop* loop;
    OutputInfo* output;  // null for the own window
    int32_t index;       // the area index its seed takes
    wl_surface* surface;
    zwlr_layer_surface_v1* layer;
    xdg_surface* xdgSurface;
    xdg_toplevel* toplevel;
    wp_viewport* viewport;
    wp_fractional_scale_v1* fractional;
    uint32_t preferredScale;
    int32_t windowScale;     // the own window: the largest scale of the outputs it is on now
    std::vector<wl_output*> entered;  // the own window: the outputs it is on now
    int32_t pendingWidth;    // the toplevel's size in its configure, before the surface's
    int32_t pendingHeight;
    int32_t logicalWidth;    // as configured
    int32_t logicalHeight;
    bool closed;             // by the compositor
    bool started;
    SurfaceScaling scaling;
    AreaSurface pixels;
    AreaPicture picture;
};

struct Loop {
    wl_display* display;
    WaylandShape shape;
    uint32_t seed;
    wl_registry* registry;
    wl_compositor* compositor;
    wl_shm* shm;
    zxdg_output_manager_v1* xdgOutputs;
    zwlr_layer_shell_v1* layerShell;
    xdg_wm_base* wmBase;
    wp_viewporter* viewporter;
    wp_fractional_scale_manager_v1* fractionalScales;
    std::vector<OutputInfo*> outputs;
    std::vector<std::unique_ptr<Area>> areas;
    SaverInput input;
    bool placing;  // the first outputs are listed: new ones get areas as they come
};

int FailLine(const char* message) { return Fail(kProgram, message, kExitFailed); }

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t highest)
{
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, highest)));
}

// --- areas -------------------------------------------------------------------

void StopArea(Area& area)
{
    if (!area.started) return;
    DestroyAreaSurface(area.pixels);
    area.started = false;
}

// Buffers of the configured size at the output's pixels, and picture 1 again:
// at the start and whenever the size or the scale changes.
void StartArea(Area& area)
{
    Loop& loop = *area.loop;
    OutputPixels pixels{};
    pixels.logicalWidth = area.logicalWidth;
    pixels.logicalHeight = area.logicalHeight;
    pixels.outputScale = area.output != nullptr ? area.output->scale : area.windowScale;
    if (area.output != nullptr) {
        pixels.modeWidth = area.output->modeWidth;
        pixels.modeHeight = area.output->modeHeight;
        const Rect logical = OutputLogicalRect(*area.output);
        pixels.coversOutput = area.logicalWidth == RectWidth(logical) && area.logicalHeight == RectHeight(logical);
    }
    pixels.preferredScale = area.preferredScale;
    pixels.hasViewporter = loop.viewporter != nullptr;
    const SurfaceScaling scaling = ChooseSurfaceScaling(pixels);
    if (area.started && scaling.bufferWidth == area.scaling.bufferWidth &&
        scaling.bufferHeight == area.scaling.bufferHeight && scaling.bufferScale == area.scaling.bufferScale &&
        scaling.viewport == area.scaling.viewport) {
        return;
    }
    StopArea(area);
    area.scaling = scaling;
    wl_surface_set_buffer_scale(area.surface, scaling.viewport ? 1 : scaling.bufferScale);
    if (scaling.viewport && area.viewport == nullptr) {
        area.viewport = wp_viewporter_get_viewport(loop.viewporter, area.surface);
    }
    if (area.viewport != nullptr) {
        if (scaling.viewport) {
            wp_viewport_set_destination(area.viewport, area.logicalWidth, area.logicalHeight);
        } else {
            wp_viewport_set_destination(area.viewport, -1, -1);
        }
    }
    if (!CreateAreaSurface(loop.shm, area.surface, scaling.bufferWidth, scaling.bufferHeight, area.pixels)) {
        std::fprintf(stderr, "fenwarth: no memory for a %d x %d area: it stays empty\n", scaling.bufferWidth,
                     scaling.bufferHeight);
        wl_surface_commit(area.surface);
        return;
    }
    StartAreaPicture(area.picture, area.pixels, MonitorSeed(loop.seed, area.index));
    area.started = true;
}

void Configured(Area& area, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    area.logicalWidth = width;
    area.logicalHeight = height;
    StartArea(area);
}

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height)
{
    auto& area = *static_cast<Area*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Configured(area, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void LayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Area*>(data)->closed = true; }

const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*)
{
    auto& area = *static_cast<Area*>(data);
    area.pendingWidth = width;
    area.pendingHeight = height;
}

void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Area*>(data)->closed = true; }

void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void XdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    auto& area = *static_cast<Area*>(data);
    xdg_surface_ack_configure(surface, serial);
    // Zero leaves the size to us: the output's, or the own window's default.
    int32_t width = area.pendingWidth;
    int32_t height = area.pendingHeight;
    if (width <= 0 || height <= 0) {
        if (area.logicalWidth > 0) return;  // keep what it has
        if (area.output != nullptr) {
            const Rect logical = OutputLogicalRect(*area.output);
            width = RectWidth(logical);
            height = RectHeight(logical);
        } else {
            width = kOwnWindowWidth;
            height = kOwnWindowHeight;
        }
    }
    Configured(area, width, height);
}

const xdg_surface_listener kXdgSurfaceListener = {XdgSurfaceConfigure};

void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale)
{
    auto& area = *static_cast<Area*>(data);
    if (scale == area.preferredScale) return;
    area.preferredScale = scale;
    if (area.logicalWidth > 0) StartArea(area);
}

const wp_fractional_scale_v1_listener kFractionalListener = {PreferredScale};

// The own window takes the largest scale of the outputs it is on now, so that
// it goes back down when it leaves the sharper one; off every output it keeps
// the scale it has.
void FollowWindowScale(Area& area)
{
    int32_t scale = 0;
    for (const OutputInfo* o : area.loop->outputs) {
        if (std::find(area.entered.begin(), area.entered.end(), o->output) != area.entered.end()) {
            scale = std::max(scale, o->scale);
        }
    }
    if (scale <= 0 || scale == area.windowScale) return;
    area.windowScale = scale;
    if (area.logicalWidth > 0) StartArea(area);
}

void SurfaceEnter(void* data, wl_surface*, wl_output* output)
{
    auto& area = *static_cast<Area*>(data);
    if (std::find(area.entered.begin(), area.entered.end(), output) == area.entered.end()) {
        area.entered.push_back(output);
    }
    FollowWindowScale(area);
}

void SurfaceLeave(void* data, wl_surface*, wl_output* output)
{
    auto& area = *static_cast<Area*>(data);
    area.entered.erase(std::remove(area.entered.begin(), area.entered.end(), output), area.entered.end());
    FollowWindowScale(area);
}

const wl_surface_listener kSurfaceListener = {SurfaceEnter, SurfaceLeave};

Area* CreateArea(Loop& loop, OutputInfo* output, int32_t index)
{
    auto owned = std::make_unique<Area>();
    Area* area = owned.get();
    area->loop = &loop;
    area->output = output;
    area->index = index;
    area->windowScale = 1;
    area->surface = wl_compositor_create_surface(loop.compositor);
    if (loop.fractionalScales != nullptr) {
        area->fractional = wp_fractional_scale_manager_v1_get_fractional_scale(loop.fractionalScales, area->surface);
        wp_fractional_scale_v1_add_listener(area->fractional, &kFractionalListener, area);
    }
    if (output != nullptr && loop.layerShell != nullptr) {
        const bool saver = loop.shape == WaylandShape::Saver;
        area->layer = zwlr_layer_shell_v1_get_layer_surface(
            loop.layerShell, area->surface, output->output,
            saver ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kLayerNamespace);
        zwlr_layer_surface_v1_add_listener(area->layer, &kLayerListener, area);
        zwlr_layer_surface_v1_set_size(area->layer, 0, 0);
        zwlr_layer_surface_v1_set_anchor(area->layer, kAllEdges);
        zwlr_layer_surface_v1_set_exclusive_zone(area->layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(area->layer, saver ? kKeyboardExclusive : kKeyboardNone);
        if (!saver) {
            // A wallpaper takes no pointer or touch either: clicks reach the desktop.
            wl_region* none = wl_compositor_create_region(loop.compositor);
            wl_surface_set_input_region(area->surface, none);
            wl_region_destroy(none);
        }
    } else {
        area->xdgSurface = xdg_wm_base_get_xdg_surface(loop.wmBase, area->surface);
        xdg_surface_add_listener(area->xdgSurface, &kXdgSurfaceListener, area);
        area->toplevel = xdg_surface_get_toplevel(area->xdgSurface);
        xdg_toplevel_add_listener(area->toplevel, &kToplevelListener, area);
        xdg_toplevel_set_title(area->toplevel, kTitle);
        xdg_toplevel_set_app_id(area->toplevel, kAppId);
        if (output != nullptr) {
            xdg_toplevel_set_fullscreen(area->toplevel, output->output);
        } else {
            wl_surface_add_listener(area->surface, &kSurfaceListener, area);
        }
    }
    wl_surface_commit(area->surface);  // the compositor's configure comes back
    loop.areas.push_back(std::move(owned));
    return area;
}

void DestroyArea(Area& area)
{
    StopArea(area);
    if (area.viewport != nullptr) wp_viewport_destroy(area.viewport);
    if (area.fractional != nullptr) wp_fractional_scale_v1_destroy(area.fractional);
    if (area.layer != nullptr) zwlr_layer_surface_v1_destroy(area.layer);
    if (area.toplevel != nullptr) xdg_toplevel_destroy(area.toplevel);
    if (area.xdgSurface != nullptr) xdg_surface_destroy(area.xdgSurface);
    wl_surface_destroy(area.surface);
}

Area* AreaOf(Loop& loop, const OutputInfo* output)
{
    for (auto& area : loop.areas) {
        if (area->output == output) return area.get();
    }
    return nullptr;
}

// The output's place in the layout among the outputs ready now.
int32_t PlaceOf(const Loop& loop, const OutputInfo* output)
{
    std::vector<Point> positions;
    int32_t which = 0;
    for (const OutputInfo* o : loop.outputs) {
        if (!OutputReady(*o)) continue;
        if (o == output) which = static_cast<int32_t>(positions.size());
        positions.push_back(o->position);
    }
    return LayoutPlace(positions.data(), static_cast<int32_t>(positions.size()), which);
}

// Each ready output without an area gets one; one whose description changed is
// started again if its pixels did.
void FollowOutputs(Loop& loop)
{
    if (loop.shape == WaylandShape::Window) {
        // An output's new scale reaches the window on it.
        bool changed = false;
        for (OutputInfo* o : loop.outputs) {
            changed = changed || o->changed;
            o->changed = false;
        }
        if (changed && !loop.areas.empty()) FollowWindowScale(*loop.areas.front());
        return;
    }
    if (!loop.placing) return;
    for (OutputInfo* o : loop.outputs) {
        if (!OutputReady(*o) || !o->changed) continue;
        o->changed = false;
        Area* area = AreaOf(loop, o);
        if (area == nullptr) {
            CreateArea(loop, o, PlaceOf(loop, o));
        } else if (area->logicalWidth > 0) {
            StartArea(*area);
        }
    }
}

Point SurfaceOrigin(void* context, wl_surface* surface)
{
    auto& loop = *static_cast<Loop*>(context);
    for (auto& area : loop.areas) {
        if (area->surface == surface && area->output != nullptr) return area->output->position;
    }
    return Point{0, 0};
}

// --- globals -----------------------------------------------------------------

void WmBasePing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

const xdg_wm_base_listener kWmBaseListener = {WmBasePing};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& loop = *static_cast<Loop*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        loop.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, kCompositorVersion);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        loop.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        // The first seat; a saver in background mode takes no input at all.
        if (loop.input.seat == nullptr && loop.shape == WaylandShape::Saver) {
            loop.input.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion);
            WatchSaverInput(loop.input);
        }
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        loop.outputs.push_back(CreateOutputInfo(registry, name, version, loop.xdgOutputs));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        loop.xdgOutputs = Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version,
                                                       kXdgOutputManagerVersion);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        loop.layerShell =
            Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, kLayerShellVersion);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        loop.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, kWmBaseVersion);
        xdg_wm_base_add_listener(loop.wmBase, &kWmBaseListener, nullptr);
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        loop.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
        loop.fractionalScales = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    }
}

// An output that goes frees its area (the compositor may have closed its layer surface first).
void GlobalRemove(void* data, wl_registry*, uint32_t name)
{
    auto& loop = *static_cast<Loop*>(data);
    for (auto o = loop.outputs.begin(); o != loop.outputs.end(); ++o) {
        if ((*o)->name != name) continue;
        for (auto& area : loop.areas) {
            auto& entered = area->entered;
            entered.erase(std::remove(entered.begin(), entered.end(), (*o)->output), entered.end());
        }
        for (auto a = loop.areas.begin(); a != loop.areas.end(); ++a) {
            if ((*a)->output != *o) continue;
            DestroyArea(**a);
            loop.areas.erase(a);
            break;
        }
        DestroyOutputInfo(*o);
        loop.outputs.erase(o);
        for (auto& area : loop.areas) {
            if (area->output == nullptr) FollowWindowScale(*area);
        }
        return;
    }
}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

void DestroyAll(Loop& loop)
{
    for (auto& area : loop.areas) DestroyArea(*area);
    loop.areas.clear();
    StopSaverInput(loop.input);
    for (OutputInfo* o : loop.outputs) DestroyOutputInfo(o);
    loop.outputs.clear();
    if (loop.fractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(loop.fractionalScales);
    if (loop.viewporter != nullptr) wp_viewporter_destroy(loop.viewporter);
    if (loop.wmBase != nullptr) xdg_wm_base_destroy(loop.wmBase);
    if (loop.layerShell != nullptr) zwlr_layer_shell_v1_destroy(loop.layerShell);
    if (loop.xdgOutputs != nullptr) zxdg_output_manager_v1_destroy(loop.xdgOutputs);
    if (loop.shm != nullptr) wl_shm_destroy(loop.shm);
    if (loop.compositor != nullptr) wl_compositor_destroy(loop.compositor);
    if (loop.registry != nullptr) wl_registry_destroy(loop.registry);
}

int LostConnection(Loop& loop)
{
    const int error = wl_display_get_error(loop.display);
    char message[160];
    std::snprintf(message, sizeof message, "lost the connection to the compositor (%s)",
                  error == EPROTO ? "protocol error" : std::strerror(error != 0 ? error : EPIPE));
    DestroyAll(loop);
    return FailLine(message);
}

// A surface the compositor closed ends the run, unless its output was going:
// a round trip first lets the output's removal arrive.
bool SurfaceClosed(Loop& loop)
{
    if (std::none_of(loop.areas.begin(), loop.areas.end(), [](const auto& a) { return a->closed; })) return false;
    if (wl_display_roundtrip(loop.display) < 0) return false;
    return std::any_of(loop.areas.begin(), loop.areas.end(), [](const auto& a) { return a->closed; });
}

}  // namespace

int RunWaylandLoop(wl_display* display, WaylandShape shape, uint32_t seed, int stopFd)
{
    Loop loop{};
    loop.display = display;
    loop.shape = shape;
    loop.seed = seed;
    loop.input.surfaceOrigin = SurfaceOrigin;
    loop.input.context = &loop;
    loop.registry = wl_display_get_registry(display);
    wl_registry_add_listener(loop.registry, &kRegistryListener, &loop);
    if (wl_display_roundtrip(display) < 0) return LostConnection(loop);
    // Outputs listed before the xdg-output manager are bound again with it.
    if (loop.xdgOutputs != nullptr) {
        for (OutputInfo*& o : loop.outputs) {
            if (o->xdgOutput != nullptr) continue;
            const uint32_t name = o->name;
            const uint32_t version = wl_output_get_version(o->output);
            DestroyOutputInfo(o);
            o = CreateOutputInfo(loop.registry, name, version, loop.xdgOutputs);
        }
    }
    if (wl_display_roundtrip(display) < 0) return LostConnection(loop);

    if (loop.compositor == nullptr || loop.shm == nullptr) {
        DestroyAll(loop);
        return FailLine("the compositor offers no wl_compositor or wl_shm");
    }
    if (shape == WaylandShape::Background && loop.layerShell == nullptr) {
        DestroyAll(loop);
        return FailLine("background mode needs the compositor's layer shell (wlr-layer-shell), which it does not offer");
    }
    if (loop.layerShell == nullptr || shape == WaylandShape::Window) {
        if (loop.wmBase == nullptr) {
            DestroyAll(loop);
            return FailLine("the compositor offers neither the layer shell nor xdg-shell");
        }
        if (shape == WaylandShape::Saver) {
            std::fputs("fenwarth: the compositor has no layer shell: full-screen windows instead\n", stderr);
        }
    }
    if (shape == WaylandShape::Window) {
        CreateArea(loop, nullptr, 0);
    } else {
        loop.placing = true;
        FollowOutputs(loop);
    }

    uint64_t last = MonotonicMs();
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0) return LostConnection(loop);
        FollowOutputs(loop);
        if (loop.input.ended || SurfaceClosed(loop)) break;
        if (wl_display_get_error(display) != 0) return LostConnection(loop);

        const uint64_t now = MonotonicMs();
        const uint32_t elapsed = static_cast<uint32_t>(std::min<uint64_t>(now - last, UINT32_MAX));
        last = now;
        uint32_t wait = kNoWait;
        for (auto& area : loop.areas) {
            if (area->started) wait = std::min(wait, AdvanceAreaPicture(area->picture, area->pixels, elapsed));
        }

        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return LostConnection(loop);
        }
        short events = POLLIN;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                return LostConnection(loop);
            }
            events |= POLLOUT;  // the socket is full: go on once it drains
        }
        pollfd watched[2] = {{wl_display_get_fd(display), events, 0}, {stopFd, POLLIN, 0}};
        const int timeout = wait == kNoWait ? -1 : static_cast<int>(wait);
        const int ready = poll(watched, 2, timeout);
        if (ready > 0 && watched[1].revents != 0) {
            wl_display_cancel_read(display);
            break;
        }
        if (ready > 0 && (watched[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display) < 0) return LostConnection(loop);
        } else {
            wl_display_cancel_read(display);
        }
    }
    DestroyAll(loop);
    wl_display_flush(display);
    return kExitEnded;
}
