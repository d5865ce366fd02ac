#include "field/wayland/pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "field/drawing_areas.h"
#include "field/output_layout.h"
#include "field/paced_picture.h"
#include "field/wayland/surfaces.h"
#include "wayland/fractional-scale-v1-client-protocol.h"
#include "wayland/viewporter-client-protocol.h"
// The layer shell names a parameter after a C++ keyword.
#define namespace layer_namespace
#include "wayland/wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "wayland/xdg-shell-client-protocol.h"

struct OutputArea {
    WaylandPictures* set;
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
    bool noMemory;           // its last start could not have its buffers
    SurfaceScaling scaling;
    AreaSurface pixels;
    PacedPicture picture;
    uint32_t owedMs;  // time the area could not take while its drawn buffer was held
    AreaPalette palette;  // palette mode
};

namespace {

constexpr char kTitle[] = "Fenwarth";
constexpr char kAppId[] = "fenwarth";
constexpr char kLayerNamespace[] = "fenwarth";
// The highest version of each global whose events the listeners here handle.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kLayerShellVersion = 4;
constexpr uint32_t kWmBaseVersion = 2;
constexpr uint32_t kAllEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                               ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
constexpr uint32_t kKeyboardExclusive = 1;  // ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE, and true before v4
constexpr uint32_t kKeyboardNone = 0;

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t highest)
{
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, highest)));
}

// --- each area's picture -----------------------------------------------------

void StopArea(OutputArea& area)
{
    if (!area.started) return;
    DestroyAreaSurface(area.pixels);
    area.started = false;
}

void StartAreaPicture(OutputArea& area)
{
    const WaylandPictures& p = *area.set;
    area.owedMs = 0;
    ForgetShownStep(area.palette);
    const PictureSettings settings{Rect{0, 0, area.pixels.width, area.pixels.height}, p.palette,
                                   p.palette ? &area.palette.table : nullptr};
    StartPacedPicture(area.picture, settings, MonitorSeed(p.seed, area.index), p.pacePixelsPerSecond);
}

// Palette mode: the entries take the picture whenever it draws, and the buffers
// show them at the cycling steps.
uint32_t AdvanceRecolouredArea(OutputArea& area, uint32_t elapsedMs)
{
    const uint32_t due = AdvancePacedPicture(area.picture, elapsedMs, PixelSink{&area.pixels, SetBufferEntry});
    return due == 0 ? kFrameIntervalMs : due;
}

uint32_t AdvanceArea(OutputArea& area, uint32_t elapsedMs)
{
    if (area.set->palette) return AdvanceRecolouredArea(area, elapsedMs);
    AreaSurface& pixels = area.pixels;
    const uint32_t elapsed = elapsedMs > UINT32_MAX - area.owedMs ? UINT32_MAX : elapsedMs + area.owedMs;
    const PixelSink sink{&pixels, SetBufferPixel};
    PacedPicture& paced = area.picture;
    // A pause sets no pixel until it is over, so it needs no buffer.
    if (!paced.painting && elapsed < paced.pauseLeftMs) {
        area.owedMs = 0;
        CommitChanges(pixels);
        const uint32_t left = AdvancePacedPicture(paced, elapsed, sink);
        return pixels.changed.count > 0 ? std::min(left, kFrameIntervalMs) : left;
    }
    if (!AreaWritable(pixels)) {
        area.owedMs = elapsed;
        return kFrameIntervalMs;
    }
    area.owedMs = 0;
    const uint32_t due = AdvancePacedPicture(paced, elapsed, sink);
    CommitChanges(pixels);
    // The last runs of a picture wait for the compositor's go-ahead, then show.
    return due == 0 || pixels.changed.count > 0 ? kFrameIntervalMs : due;
}

// Palette mode: the step due, once the free buffer can take it; the one missed
// while the compositor holds both is shown when it lets one go.
uint32_t CycleArea(OutputArea& area, uint64_t nowMs)
{
    const PaletteClock& clock = area.set->clock;
    uint64_t steps = 0;
    uint32_t words[kShownWords];
    if (DueShownWords(area.palette, clock, nowMs, steps, words) && RecolourAndCommit(area.pixels, words)) {
        area.palette.stepsShown = steps;
    }
    return MsToNextStep(clock, nowMs);
}

// --- each area's surface -----------------------------------------------------

// Buffers of the configured size at the output's pixels, and picture 1 again:
// at the start and whenever the size or the scale changes.
void StartArea(OutputArea& area)
{
    const WaylandPictures& p = *area.set;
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
    pixels.hasViewporter = p.viewporter != nullptr;
    const SurfaceScaling scaling = ChooseSurfaceScaling(pixels);
    // The same size again needs nothing new, nor a second word of memory it could not have.
    if ((area.started || area.noMemory) && scaling.bufferWidth == area.scaling.bufferWidth &&
        scaling.bufferHeight == area.scaling.bufferHeight && scaling.bufferScale == area.scaling.bufferScale &&
        scaling.viewport == area.scaling.viewport) {
        return;
    }
    StopArea(area);
    area.scaling = scaling;
    wl_surface_set_buffer_scale(area.surface, scaling.viewport ? 1 : scaling.bufferScale);
    if (scaling.viewport && area.viewport == nullptr) {
        area.viewport = wp_viewporter_get_viewport(p.viewporter, area.surface);
    }
    if (area.viewport != nullptr) {
        if (scaling.viewport) {
            wp_viewport_set_destination(area.viewport, area.logicalWidth, area.logicalHeight);
        } else {
            wp_viewport_set_destination(area.viewport, -1, -1);
        }
    }
    area.noMemory = !CreateAreaSurface(p.shm, area.surface, scaling.bufferWidth, scaling.bufferHeight, p.palette,
                                       area.pixels);
    if (area.noMemory) {
        std::fprintf(stderr, "fenwarth: no memory for a %d x %d area: it stays empty\n", scaling.bufferWidth,
                     scaling.bufferHeight);
        wl_surface_commit(area.surface);
        return;
    }
    StartAreaPicture(area);
    area.started = true;
}

void Configured(OutputArea& area, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    area.logicalWidth = width;
    area.logicalHeight = height;
    StartArea(area);
}

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height)
{
    auto& area = *static_cast<OutputArea*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Configured(area, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void LayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<OutputArea*>(data)->closed = true; }

const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*)
{
    auto& area = *static_cast<OutputArea*>(data);
    area.pendingWidth = width;
    area.pendingHeight = height;
}

void ToplevelClose(void* data, xdg_toplevel*) { static_cast<OutputArea*>(data)->closed = true; }

void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void XdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    auto& area = *static_cast<OutputArea*>(data);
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
    auto& area = *static_cast<OutputArea*>(data);
    if (scale == area.preferredScale) return;
    area.preferredScale = scale;
    if (area.logicalWidth > 0) StartArea(area);
}

const wp_fractional_scale_v1_listener kFractionalListener = {PreferredScale};

// The own window takes the largest scale of the outputs it is on now, so that
// it goes back down when it leaves the sharper one; off every output it keeps
// the scale it has.
void FollowWindowScale(OutputArea& area)
{
    int32_t scale = 0;
    for (const OutputInfo* o : area.set->outputs) {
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
    auto& area = *static_cast<OutputArea*>(data);
    if (std::find(area.entered.begin(), area.entered.end(), output) == area.entered.end()) {
        area.entered.push_back(output);
    }
    FollowWindowScale(area);
}

void SurfaceLeave(void* data, wl_surface*, wl_output* output)
{
    auto& area = *static_cast<OutputArea*>(data);
    area.entered.erase(std::remove(area.entered.begin(), area.entered.end(), output), area.entered.end());
    FollowWindowScale(area);
}

const wl_surface_listener kSurfaceListener = {SurfaceEnter, SurfaceLeave};

void GiveLayerRole(WaylandPictures& p, OutputArea& area)
{
    const bool saver = p.shape == WaylandShape::Saver;
    area.layer = zwlr_layer_shell_v1_get_layer_surface(
        p.layerShell, area.surface, area.output->output,
        saver ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kLayerNamespace);
    zwlr_layer_surface_v1_add_listener(area.layer, &kLayerListener, &area);
    zwlr_layer_surface_v1_set_size(area.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(area.layer, kAllEdges);
    zwlr_layer_surface_v1_set_exclusive_zone(area.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(area.layer, saver ? kKeyboardExclusive : kKeyboardNone);
    if (!saver) {
        // A wallpaper takes no pointer or touch either: clicks reach the desktop.
        wl_region* none = wl_compositor_create_region(p.compositor);
        wl_surface_set_input_region(area.surface, none);
        wl_region_destroy(none);
    }
}

void GiveToplevelRole(WaylandPictures& p, OutputArea& area)
{
    area.xdgSurface = xdg_wm_base_get_xdg_surface(p.wmBase, area.surface);
    xdg_surface_add_listener(area.xdgSurface, &kXdgSurfaceListener, &area);
    area.toplevel = xdg_surface_get_toplevel(area.xdgSurface);
    xdg_toplevel_add_listener(area.toplevel, &kToplevelListener, &area);
    xdg_toplevel_set_title(area.toplevel, kTitle);
    xdg_toplevel_set_app_id(area.toplevel, kAppId);
    if (area.output != nullptr) {
        xdg_toplevel_set_fullscreen(area.toplevel, area.output->output);
    } else {
        wl_surface_add_listener(area.surface, &kSurfaceListener, &area);
    }
}

void CreateArea(WaylandPictures& p, OutputInfo* output, int32_t index)
{
    auto* area = new OutputArea{};
    area->set = &p;
    area->output = output;
    area->index = index;
    area->windowScale = 1;
    area->surface = wl_compositor_create_surface(p.compositor);
    if (p.fractionalScales != nullptr) {
        area->fractional = wp_fractional_scale_manager_v1_get_fractional_scale(p.fractionalScales, area->surface);
        wp_fractional_scale_v1_add_listener(area->fractional, &kFractionalListener, area);
    }
    if (output != nullptr && p.layerShell != nullptr) {
        GiveLayerRole(p, *area);
    } else {
        GiveToplevelRole(p, *area);
    }
    wl_surface_commit(area->surface);  // the compositor's configure comes back
    p.areas.push_back(area);
}

void DestroyArea(OutputArea* area)
{
    StopArea(*area);
    if (area->viewport != nullptr) wp_viewport_destroy(area->viewport);
    if (area->fractional != nullptr) wp_fractional_scale_v1_destroy(area->fractional);
    if (area->layer != nullptr) zwlr_layer_surface_v1_destroy(area->layer);
    if (area->toplevel != nullptr) xdg_toplevel_destroy(area->toplevel);
    if (area->xdgSurface != nullptr) xdg_surface_destroy(area->xdgSurface);
    wl_surface_destroy(area->surface);
    delete area;
}

OutputArea* AreaOf(const WaylandPictures& p, const OutputInfo* output)
{
    const auto found = std::find_if(p.areas.begin(), p.areas.end(), [output](auto* a) { return a->output == output; });
    return found != p.areas.end() ? *found : nullptr;
}

void WmBasePing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

const xdg_wm_base_listener kWmBaseListener = {WmBasePing};

}  // namespace

void SetUpPictures(WaylandPictures& p, WaylandShape shape, uint32_t seed, uint64_t pacePixelsPerSecond, bool palette)
{
    p = WaylandPictures{};
    p.shape = shape;
    p.seed = seed;
    p.pacePixelsPerSecond = pacePixelsPerSecond;
    p.palette = palette;
    p.clock = StartPaletteClock();
}

bool NotePicturesGlobal(WaylandPictures& p, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version)
{
    const auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    if (is(wl_compositor_interface)) {
        p.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, kCompositorVersion);
    } else if (is(wl_shm_interface)) {
        p.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (is(wl_output_interface)) {
        p.outputs.push_back(CreateOutputInfo(registry, name, version, p.xdgOutputs));
    } else if (is(zxdg_output_manager_v1_interface)) {
        p.xdgOutputs = Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version,
                                                    kXdgOutputManagerVersion);
    } else if (is(zwlr_layer_shell_v1_interface)) {
        p.layerShell =
            Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, kLayerShellVersion);
    } else if (is(xdg_wm_base_interface)) {
        p.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, kWmBaseVersion);
        xdg_wm_base_add_listener(p.wmBase, &kWmBaseListener, nullptr);
    } else if (is(wp_viewporter_interface)) {
        p.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
        p.fractionalScales = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else {
        return false;
    }
    return true;
}

void NotePicturesGlobalRemoved(WaylandPictures& p, uint32_t name)
{
    const auto output = std::find_if(p.outputs.begin(), p.outputs.end(), [name](auto* o) { return o->name == name; });
    if (output == p.outputs.end()) return;
    for (OutputArea* a : p.areas) {
        a->entered.erase(std::remove(a->entered.begin(), a->entered.end(), (*output)->output), a->entered.end());
    }
    const auto area = std::find(p.areas.begin(), p.areas.end(), AreaOf(p, *output));
    if (area != p.areas.end()) {
        DestroyArea(*area);
        p.areas.erase(area);
    }
    DestroyOutputInfo(*output);
    p.outputs.erase(output);
    for (OutputArea* a : p.areas) {
        if (a->output == nullptr) FollowWindowScale(*a);
    }
}

void BindOutputLayouts(WaylandPictures& p, wl_registry* registry)
{
    if (p.xdgOutputs == nullptr) return;
    for (OutputInfo*& o : p.outputs) {
        if (o->xdgOutput != nullptr) continue;
        const uint32_t name = o->name;
        const uint32_t version = wl_output_get_version(o->output);
        DestroyOutputInfo(o);
        o = CreateOutputInfo(registry, name, version, p.xdgOutputs);
    }
}

bool StartPictures(WaylandPictures& p, std::string& failure)
{
    if (p.compositor == nullptr || p.shm == nullptr) {
        failure = "the compositor offers no wl_compositor or wl_shm";
        return false;
    }
    if (p.shape == WaylandShape::Background && p.layerShell == nullptr) {
        failure = "background mode needs the compositor's layer shell (wlr-layer-shell), which it does not offer";
        return false;
    }
    if (p.layerShell == nullptr || p.shape == WaylandShape::Window) {
        if (p.wmBase == nullptr) {
            failure = "the compositor offers neither the layer shell nor xdg-shell";
            return false;
        }
        if (p.shape == WaylandShape::Saver) {
            std::fputs("fenwarth: the compositor has no layer shell: full-screen windows instead\n", stderr);
        }
    }
    if (p.shape == WaylandShape::Window) {
        CreateArea(p, nullptr, 0);
    } else {
        p.placing = true;
        FollowOutputs(p);
    }
    return true;
}

void FollowOutputs(WaylandPictures& p)
{
    if (p.shape == WaylandShape::Window) {
        // An output's new scale reaches the window on it.
        bool changed = false;
        for (OutputInfo* o : p.outputs) {
            changed = changed || o->changed;
            o->changed = false;
        }
        if (changed && !p.areas.empty()) FollowWindowScale(*p.areas.front());
        return;
    }
    if (!p.placing) return;
    for (OutputInfo* o : p.outputs) {
        if (!OutputReady(*o) || !o->changed) continue;
        o->changed = false;
        OutputArea* area = AreaOf(p, o);
        if (area == nullptr) {
            CreateArea(p, o, OutputPlace(p.outputs.data(), static_cast<int32_t>(p.outputs.size()), o));
        } else if (area->logicalWidth > 0) {
            StartArea(*area);
        }
    }
}

uint32_t AdvancePictures(WaylandPictures& p, uint32_t elapsedMs, uint64_t nowMs)
{
    uint32_t wait = kNoWait;
    for (OutputArea* area : p.areas) {
        if (!area->started) continue;
        wait = std::min(wait, AdvanceArea(*area, elapsedMs));
        if (p.palette) wait = std::min(wait, CycleArea(*area, nowMs));
    }
    return wait;
}

bool AnySurfaceClosed(const WaylandPictures& p)
{
    return std::any_of(p.areas.begin(), p.areas.end(), [](const OutputArea* a) { return a->closed; });
}

bool NoAreaDrawn(const WaylandPictures& p)
{
    return !p.areas.empty() &&
           std::all_of(p.areas.begin(), p.areas.end(), [](const OutputArea* a) { return a->noMemory; });
}

Point SurfaceOrigin(const WaylandPictures& p, wl_surface* surface)
{
    for (const OutputArea* area : p.areas) {
        if (area->surface == surface && area->output != nullptr) return area->output->position;
    }
    return Point{0, 0};
}

void StopPictures(WaylandPictures& p)
{
    for (OutputArea* area : p.areas) DestroyArea(area);
    p.areas.clear();
    for (OutputInfo* o : p.outputs) DestroyOutputInfo(o);
    p.outputs.clear();
    if (p.fractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(p.fractionalScales);
    if (p.viewporter != nullptr) wp_viewporter_destroy(p.viewporter);
    if (p.wmBase != nullptr) xdg_wm_base_destroy(p.wmBase);
    if (p.layerShell != nullptr) zwlr_layer_shell_v1_destroy(p.layerShell);
    if (p.xdgOutputs != nullptr) zxdg_output_manager_v1_destroy(p.xdgOutputs);
    if (p.shm != nullptr) wl_shm_destroy(p.shm);
    if (p.compositor != nullptr) wl_compositor_destroy(p.compositor);
    p = WaylandPictures{};
}
