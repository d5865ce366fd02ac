#include "frame/wayland/globals.h"

#include <algorithm>
#include <cstring>

#include "frame/wayland/input.h"
#include "wayland/fractional-scale-v1-client-protocol.h"
#include "wayland/viewporter-client-protocol.h"
// The layer shell names a parameter after a C++ keyword.
#define namespace layer_namespace
#include "wayland/wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "wayland/xdg-shell-client-protocol.h"

namespace {

// The highest version of each global whose events the listeners handle.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kLayerShellVersion = 4;
constexpr uint32_t kWmBaseVersion = 2;
constexpr uint32_t kSeatVersion = 5;

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t offered, uint32_t highest)
{
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, highest)));
}

OutputInfo* BindOutput(WaylandGlobals& g, uint32_t name, uint32_t version)
{
    return CreateOutputInfo(Bind<wl_output>(g.registry, name, wl_output_interface, version, kOutputVersion), name,
                            g.xdgOutputs);
}

void WmBasePing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

const xdg_wm_base_listener kWmBaseListener = {.ping = WmBasePing};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& g = *static_cast<WaylandGlobals*>(data);
    const auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    if (is(wl_compositor_interface)) {
        g.compositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, version, kCompositorVersion);
    } else if (is(wl_shm_interface)) {
        g.shm = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (is(wl_output_interface)) {
        g.outputs.push_back(BindOutput(g, name, version));
    } else if (is(zxdg_output_manager_v1_interface)) {
        g.xdgOutputs = Bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface, version,
                                                    kXdgOutputManagerVersion);
    } else if (is(zwlr_layer_shell_v1_interface)) {
        g.layerShell =
            Bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, kLayerShellVersion);
    } else if (is(xdg_wm_base_interface)) {
        g.wmBase = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, kWmBaseVersion);
        xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, nullptr);
    } else if (is(wp_viewporter_interface)) {
        g.viewporter = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
        g.fractionalScales = Bind<wp_fractional_scale_manager_v1>(registry, name,
                                                                  wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (is(wl_seat_interface) && g.input != nullptr && g.input->seat == nullptr) {
        // The first seat; its listener at once, so that no capability goes unseen.
        WatchSaverInput(*g.input, Bind<wl_seat>(registry, name, wl_seat_interface, version, kSeatVersion));
    }
}

void GlobalRemove(void* data, wl_registry*, uint32_t name)
{
    auto& g = *static_cast<WaylandGlobals*>(data);
    const auto output = std::find_if(g.outputs.begin(), g.outputs.end(), [name](auto* o) { return o->name == name; });
    if (output == g.outputs.end()) return;
    OutputInfo* info = *output;
    g.outputs.erase(output);
    // The compositor may have closed the output's surface first.
    g.outputGoing(g.context, info);
    DestroyOutputInfo(info);
}

const wl_registry_listener kRegistryListener = {.global = Global, .global_remove = GlobalRemove};

// Outputs listed before the xdg-output manager are bound again with it.
void BindOutputLayouts(WaylandGlobals& g)
{
    if (g.xdgOutputs == nullptr) return;
    for (OutputInfo*& o : g.outputs) {
        if (o->xdgOutput != nullptr) continue;
        const uint32_t name = o->name;
        const uint32_t version = wl_output_get_version(o->output);
        DestroyOutputInfo(o);
        o = BindOutput(g, name, version);
    }
}

}  // namespace

Waited BindGlobals(wl_display* display, WaylandGlobals& g, int& signal)
{
    g.registry = wl_display_get_registry(display);
    wl_registry_add_listener(g.registry, &kRegistryListener, &g);
    const Waited listed = RoundTrip(display, signal);
    if (listed != Waited::GoOn) return listed;
    BindOutputLayouts(g);
    return RoundTrip(display, signal);
}

void DestroyGlobals(WaylandGlobals& g)
{
    for (OutputInfo* o : g.outputs) DestroyOutputInfo(o);
    g.outputs.clear();
    if (g.fractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(g.fractionalScales);
    if (g.viewporter != nullptr) wp_viewporter_destroy(g.viewporter);
    if (g.wmBase != nullptr) xdg_wm_base_destroy(g.wmBase);
    if (g.layerShell != nullptr) zwlr_layer_shell_v1_destroy(g.layerShell);
    if (g.xdgOutputs != nullptr) zxdg_output_manager_v1_destroy(g.xdgOutputs);
    if (g.shm != nullptr) wl_shm_destroy(g.shm);
    if (g.compositor != nullptr) wl_compositor_destroy(g.compositor);
    if (g.input != nullptr) StopSaverInput(*g.input);
    if (g.registry != nullptr) wl_registry_destroy(g.registry);
    g = WaylandGlobals{};
}
