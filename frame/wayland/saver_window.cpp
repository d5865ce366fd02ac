#include "frame/wayland/saver_window.h"

#include <algorithm>

#include "common/posix/failure.h"
#include "field/drawing_areas.h"
#include "field/output_layout.h"
#include "frame/options.h"
#include "wayland/fractional-scale-v1-client-protocol.h"
#include "wayland/viewporter-client-protocol.h"
// The layer shell names a parameter after a C++ keyword.
#define namespace layer_namespace
#include "wayland/wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "wayland/xdg-shell-client-protocol.h"

struct SaverSurface {
    SaverWindows* windows;
    OutputInfo* output;  // null for the own window
    wl_surface* surface;
    zwlr_layer_surface_v1* layer;
    xdg_surface* xdgSurface;
    xdg_toplevel* toplevel;
    wp_viewport* viewport;
    wp_fractional_scale_v1* fractional;
    uint32_t preferredScale;
    int32_t windowScale;              // the own window: the largest scale of the outputs it is on now
    std::vector<wl_output*> entered;  // the own window: the outputs it is on now
    int32_t pendingWidth;             // the toplevel's size in its configure, before the surface's
    int32_t pendingHeight;
    int32_t logicalWidth;  // as configured
    int32_t logicalHeight;
    int32_t place;  // its area's in the layout, whose seed it takes
    bool closed;    // by the compositor
    bool sized;     // its area has been given buffers (or could not be)
    SurfaceScaling scaling;
    WaylandArea* area;
};

namespace {

constexpr uint32_t kAllEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                               ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
// ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE, and true before version 4.
constexpr uint32_t kKeyboardExclusive = 1;
constexpr uint32_t kKeyboardNone = 0;

bool SameScaling(const SurfaceScaling& a, const SurfaceScaling& b)
{
    return a.bufferWidth == b.bufferWidth && a.bufferHeight == b.bufferHeight && a.bufferScale == b.bufferScale &&
           a.viewport == b.viewport;
}

// A buffer of the configured size at the output's pixels, and picture 1 again:
// at the start and whenever the size or the scale changes.
void SizeSurface(SaverSurface& s)
{
    const WaylandGlobals& g = *s.windows->globals;
    OutputPixels pixels{};
    pixels.logicalWidth = s.logicalWidth;
    pixels.logicalHeight = s.logicalHeight;
    pixels.outputScale = s.output != nullptr ? s.output->scale : s.windowScale;
    if (s.output != nullptr) {
        pixels.modeWidth = s.output->modeWidth;
        pixels.modeHeight = s.output->modeHeight;
        const Rect logical = OutputLogicalRect(*s.output);
        pixels.coversOutput = s.logicalWidth == RectWidth(logical) && s.logicalHeight == RectHeight(logical);
    }
    pixels.preferredScale = s.preferredScale;
    pixels.hasViewporter = g.viewporter != nullptr;
    const SurfaceScaling scaling = ChooseSurfaceScaling(pixels);
    // The same size again needs nothing new, nor a second word of memory it could not have.
    if (s.sized && SameScaling(scaling, s.scaling)) return;
    s.scaling = scaling;
    s.sized = true;
    wl_surface_set_buffer_scale(s.surface, scaling.viewport ? 1 : scaling.bufferScale);
    if (scaling.viewport && s.viewport == nullptr) s.viewport = wp_viewporter_get_viewport(g.viewporter, s.surface);
    if (s.viewport != nullptr) {
        if (scaling.viewport) {
            wp_viewport_set_destination(s.viewport, s.logicalWidth, s.logicalHeight);
        } else {
            wp_viewport_set_destination(s.viewport, -1, -1);
        }
    }
    const std::string words = SizeArea(*s.windows->pictures, *s.area, scaling.bufferWidth, scaling.bufferHeight);
    if (!words.empty()) {
        Warn(kSaverName, words);
        wl_surface_commit(s.surface);  // the role's state all the same
    }
}

void Configured(SaverSurface& s, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    s.logicalWidth = width;
    s.logicalHeight = height;
    SizeSurface(s);
}

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height)
{
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Configured(*static_cast<SaverSurface*>(data), static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void LayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<SaverSurface*>(data)->closed = true; }

const zwlr_layer_surface_v1_listener kLayerListener = {.configure = LayerConfigure, .closed = LayerClosed};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*)
{
    auto& s = *static_cast<SaverSurface*>(data);
    s.pendingWidth = width;
    s.pendingHeight = height;
}

void ToplevelClose(void* data, xdg_toplevel*) { static_cast<SaverSurface*>(data)->closed = true; }

void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {
    .configure = ToplevelConfigure,
    .close = ToplevelClose,
    .configure_bounds = ToplevelBounds,
    .wm_capabilities = ToplevelCapabilities,
};

void XdgSurfaceConfigure(void* data, xdg_surface* xdgSurface, uint32_t serial)
{
    auto& s = *static_cast<SaverSurface*>(data);
    xdg_surface_ack_configure(xdgSurface, serial);
    // Zero leaves the size to us: the output's, or the own window's default.
    int32_t width = s.pendingWidth;
    int32_t height = s.pendingHeight;
    if (width <= 0 || height <= 0) {
        if (s.logicalWidth > 0) return;  // keep what it has
        if (s.output != nullptr) {
            const Rect logical = OutputLogicalRect(*s.output);
            width = RectWidth(logical);
            height = RectHeight(logical);
        } else {
            width = kDefaultAreaWidth;
            height = kDefaultAreaHeight;
        }
    }
    Configured(s, width, height);
}

const xdg_surface_listener kXdgSurfaceListener = {.configure = XdgSurfaceConfigure};

void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale)
{
    auto& s = *static_cast<SaverSurface*>(data);
    if (scale == s.preferredScale) return;
    s.preferredScale = scale;
    if (s.logicalWidth > 0) SizeSurface(s);
}

const wp_fractional_scale_v1_listener kFractionalListener = {.preferred_scale = PreferredScale};

// The own window takes the largest scale of the outputs it is on now, so that
// it goes back down when it leaves the sharper one; off every output it keeps
// the scale it has.
void FollowWindowScale(SaverSurface& s)
{
    int32_t scale = 0;
    for (const OutputInfo* o : s.windows->globals->outputs) {
        if (std::find(s.entered.begin(), s.entered.end(), o->output) != s.entered.end()) {
            scale = std::max(scale, o->scale);
        }
    }
    if (scale <= 0 || scale == s.windowScale) return;
    s.windowScale = scale;
    if (s.logicalWidth > 0) SizeSurface(s);
}

void SurfaceEnter(void* data, wl_surface*, wl_output* output)
{
    auto& s = *static_cast<SaverSurface*>(data);
    if (std::find(s.entered.begin(), s.entered.end(), output) == s.entered.end()) s.entered.push_back(output);
    FollowWindowScale(s);
}

void SurfaceLeave(void* data, wl_surface*, wl_output* output)
{
    auto& s = *static_cast<SaverSurface*>(data);
    s.entered.erase(std::remove(s.entered.begin(), s.entered.end(), output), s.entered.end());
    FollowWindowScale(s);
}

const wl_surface_listener kSurfaceListener = {.enter = SurfaceEnter, .leave = SurfaceLeave};

void GiveLayerRole(SaverWindows& w, SaverSurface& s)
{
    const WaylandGlobals& g = *w.globals;
    const bool saver = w.shape == WaylandShape::Saver;
    s.layer = zwlr_layer_shell_v1_get_layer_surface(
        g.layerShell, s.surface, s.output->output,
        saver ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kSaverName);
    zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
    zwlr_layer_surface_v1_set_size(s.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(s.layer, kAllEdges);
    zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, saver ? kKeyboardExclusive : kKeyboardNone);
    if (!saver) {
        // A wallpaper takes no pointer or touch either: clicks reach the desktop.
        wl_region* none = wl_compositor_create_region(g.compositor);
        wl_surface_set_input_region(s.surface, none);
        wl_region_destroy(none);
    }
}

void GiveToplevelRole(SaverWindows& w, SaverSurface& s)
{
    s.xdgSurface = xdg_wm_base_get_xdg_surface(w.globals->wmBase, s.surface);
    xdg_surface_add_listener(s.xdgSurface, &kXdgSurfaceListener, &s);
    s.toplevel = xdg_surface_get_toplevel(s.xdgSurface);
    xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, &s);
    xdg_toplevel_set_title(s.toplevel, kSaverTitle);
    xdg_toplevel_set_app_id(s.toplevel, kSaverName);
    if (s.output != nullptr) {
        xdg_toplevel_set_fullscreen(s.toplevel, s.output->output);
    } else {
        wl_surface_add_listener(s.surface, &kSurfaceListener, &s);
    }
}

void CreateSurface(SaverWindows& w, OutputInfo* output, int32_t index)
{
    const WaylandGlobals& g = *w.globals;
    auto* s = new SaverSurface{};
    s->windows = &w;
    s->output = output;
    s->windowScale = 1;
    s->place = index;
    s->surface = wl_compositor_create_surface(g.compositor);
    s->area = AddArea(*w.pictures, s->surface, index);
    if (g.fractionalScales != nullptr) {
        s->fractional = wp_fractional_scale_manager_v1_get_fractional_scale(g.fractionalScales, s->surface);
        wp_fractional_scale_v1_add_listener(s->fractional, &kFractionalListener, s);
    }
    if (output != nullptr && g.layerShell != nullptr) {
        GiveLayerRole(w, *s);
    } else {
        GiveToplevelRole(w, *s);
    }
    wl_surface_commit(s->surface);  // the compositor's configure comes back
    w.surfaces.push_back(s);
}

void DestroySurface(SaverWindows& w, SaverSurface* s)
{
    RemoveArea(*w.pictures, s->area);
    if (s->viewport != nullptr) wp_viewport_destroy(s->viewport);
    if (s->fractional != nullptr) wp_fractional_scale_v1_destroy(s->fractional);
    if (s->layer != nullptr) zwlr_layer_surface_v1_destroy(s->layer);
    if (s->toplevel != nullptr) xdg_toplevel_destroy(s->toplevel);
    if (s->xdgSurface != nullptr) xdg_surface_destroy(s->xdgSurface);
    wl_surface_destroy(s->surface);
    delete s;
}

SaverSurface* SurfaceOn(const SaverWindows& w, const OutputInfo* output)
{
    const auto found =
        std::find_if(w.surfaces.begin(), w.surfaces.end(), [output](auto* s) { return s->output == output; });
    return found != w.surfaces.end() ? *found : nullptr;
}

// A full-screen toplevel that the compositor laid over every output.
bool LaidOverEveryOutput(const SaverWindows& w, const SaverSurface& s)
{
    if (s.toplevel == nullptr || s.output == nullptr || s.logicalWidth <= 0) return false;
    std::vector<Rect> layout;
    for (const OutputInfo* o : w.globals->outputs) {
        if (OutputReady(*o)) layout.push_back(OutputLogicalRect(*o));
    }
    return CoversLayout(layout.data(), static_cast<int32_t>(layout.size()), s.logicalWidth, s.logicalHeight);
}

const SaverSurface* LayoutCover(const SaverWindows& w)
{
    const SaverSurface* cover = nullptr;
    for (const SaverSurface* s : w.surfaces) {
        if (LaidOverEveryOutput(w, *s) && (cover == nullptr || s->place < cover->place)) cover = s;
    }
    return cover;
}

// Full-screen toplevels that each cover the whole layout lie one over another,
// and only the top one can be seen: the first in the layout's order stays, the
// others go, and with them their drawing.
void DropHiddenToplevels(SaverWindows& w)
{
    const SaverSurface* cover = LayoutCover(w);
    if (cover == nullptr) return;
    std::erase_if(w.surfaces, [&w, cover](SaverSurface* s) {
        if (s == cover || !LaidOverEveryOutput(w, *s)) return false;
        DestroySurface(w, s);
        return true;
    });
}

}  // namespace

void SetUpSaverWindows(SaverWindows& w, WaylandShape shape, WaylandGlobals& globals, WaylandPictures& pictures)
{
    w = SaverWindows{};
    w.shape = shape;
    w.globals = &globals;
    w.pictures = &pictures;
}

std::string StartSaverWindows(SaverWindows& w)
{
    const WaylandGlobals& g = *w.globals;
    if (g.compositor == nullptr || g.shm == nullptr) return "the compositor offers no wl_compositor or wl_shm";
    if (w.shape == WaylandShape::Background && g.layerShell == nullptr) {
        return "background mode needs the compositor's layer shell (wlr-layer-shell), which it does not offer";
    }
    if (g.layerShell == nullptr || w.shape == WaylandShape::Window) {
        if (g.wmBase == nullptr) return "the compositor offers neither the layer shell nor xdg-shell";
        if (w.shape == WaylandShape::Saver) {
            Warn(kSaverName, "the compositor has no layer shell: full-screen windows instead");
        }
    }
    if (w.shape == WaylandShape::Window) {
        CreateSurface(w, nullptr, 0);
    } else {
        FollowOutputs(w);
        w.firstPlaced = true;
    }
    return {};
}

void FollowOutputs(SaverWindows& w)
{
    std::vector<OutputInfo*>& outputs = w.globals->outputs;
    if (w.shape == WaylandShape::Window) {
        // An output's new scale reaches the window on it.
        bool changed = false;
        for (OutputInfo* o : outputs) {
            changed = changed || o->changed;
            o->changed = false;
        }
        if (changed && !w.surfaces.empty()) FollowWindowScale(*w.surfaces.front());
        return;
    }
    DropHiddenToplevels(w);
    for (OutputInfo* o : outputs) {
        if (!OutputReady(*o) || !o->changed) continue;
        o->changed = false;
        SaverSurface* s = SurfaceOn(w, o);
        if (s == nullptr) {
            // One toplevel over the whole layout shows on the new output too.
            if (LayoutCover(w) != nullptr) continue;
            const int32_t place = w.firstPlaced
                                      ? w.nextPlace
                                      : OutputPlace(outputs.data(), static_cast<int32_t>(outputs.size()), o);
            CreateSurface(w, o, place);
            ++w.nextPlace;
        } else if (s->logicalWidth > 0) {
            SizeSurface(*s);
        }
    }
}

void ForgetOutput(SaverWindows& w, OutputInfo* output)
{
    for (SaverSurface* s : w.surfaces) {
        s->entered.erase(std::remove(s->entered.begin(), s->entered.end(), output->output), s->entered.end());
    }
    if (SaverSurface* s = SurfaceOn(w, output)) {
        w.surfaces.erase(std::find(w.surfaces.begin(), w.surfaces.end(), s));
        DestroySurface(w, s);
        // Outputs whose toplevels gave way to it get theirs again.
        for (OutputInfo* o : w.globals->outputs) {
            if (SurfaceOn(w, o) == nullptr) o->changed = true;
        }
    }
    for (SaverSurface* s : w.surfaces) {
        if (s->output == nullptr) FollowWindowScale(*s);
    }
}

bool AnySurfaceClosed(const SaverWindows& w)
{
    return std::any_of(w.surfaces.begin(), w.surfaces.end(), [](const SaverSurface* s) { return s->closed; });
}

Point SurfaceOrigin(const SaverWindows& w, wl_surface* surface)
{
    for (const SaverSurface* s : w.surfaces) {
        if (s->surface == surface && s->output != nullptr) return s->output->position;
    }
    return Point{0, 0};
}

void StopSaverWindows(SaverWindows& w)
{
    for (SaverSurface* s : w.surfaces) DestroySurface(w, s);
    w.surfaces.clear();
}
