#include "field/wayland/monitors.h"

namespace {

constexpr uint32_t kOutputVersion = 3;     // done and scale

bool IsTurned(int32_t transform) { return transform % 2 == 1; }  // 90 or 270, flipped or not

void Geometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
              int32_t transform)
{
    static_cast<OutputInfo*>(data)->transform = transform;
}

void Mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* info = static_cast<OutputInfo*>(data);
    info->sentWidth = width;
    info->sentHeight = height;
}

void Done(void* data, wl_output*)
{
    auto* info = static_cast<OutputInfo*>(data);
    const bool turned = IsTurned(info->transform);
    info->modeWidth = turned ? info->sentHeight : info->sentWidth;
    info->modeHeight = turned ? info->sentWidth : info->sentHeight;
    info->done = true;
    if (info->xdgOutput == nullptr) info->hasLayout = true;
    info->changed = true;
}

void Scale(void* data, wl_output*, int32_t factor) { static_cast<OutputInfo*>(data)->scale = factor; }

void Name(void*, wl_output*, const char*) {}
void Description(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {Geometry, Mode, Done, Scale, Name, Description};

void LogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
{
    auto* info = static_cast<OutputInfo*>(data);
    info->position = Point{x, y};
    info->hasLayout = true;
}

void LogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
{
    auto* info = static_cast<OutputInfo*>(data);
    info->logicalWidth = width;
    info->logicalHeight = height;
}

void XdgDone(void*, zxdg_output_v1*) {}
void XdgName(void*, zxdg_output_v1*, const char*) {}
void XdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {LogicalPosition, LogicalSize, XdgDone, XdgName, XdgDescription};

}  // namespace

OutputInfo* CreateOutputInfo(wl_registry* registry, uint32_t name, uint32_t version,
                             zxdg_output_manager_v1* manager)
{
    auto* info = new OutputInfo{};
    info->name = name;
    info->scale = 1;
    info->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, version < kOutputVersion ? version : kOutputVersion));
    wl_output_add_listener(info->output, &kOutputListener, info);
    if (manager != nullptr) {
        info->xdgOutput = zxdg_output_manager_v1_get_xdg_output(manager, info->output);
        zxdg_output_v1_add_listener(info->xdgOutput, &kXdgOutputListener, info);
    }
    return info;
}

void DestroyOutputInfo(OutputInfo* info)
{
    if (info == nullptr) return;
    if (info->xdgOutput != nullptr) zxdg_output_v1_destroy(info->xdgOutput);
    if (wl_output_get_version(info->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(info->output);
    } else {
        wl_output_destroy(info->output);
    }
    delete info;
}

Rect OutputLogicalRect(const OutputInfo& info)
{
    int32_t width = info.logicalWidth;
    int32_t height = info.logicalHeight;
    if (width <= 0 || height <= 0) {
        const int32_t scale = info.scale > 0 ? info.scale : 1;
        width = info.modeWidth / scale;
        height = info.modeHeight / scale;
    }
    return Rect{info.position.x, info.position.y, info.position.x + width, info.position.y + height};
}
