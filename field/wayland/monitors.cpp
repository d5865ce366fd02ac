#include "field/wayland/monitors.h"

#include <vector>

#include "field/output_layout.h"

namespace {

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

const wl_output_listener kOutputListener = {
    .geometry = Geometry,
    .mode = Mode,
    .done = Done,
    .scale = Scale,
    .name = Name,
    .description = Description,
};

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

const zxdg_output_v1_listener kXdgOutputListener = {
    .logical_position = LogicalPosition,
    .logical_size = LogicalSize,
    .done = XdgDone,
    .name = XdgName,
    .description = XdgDescription,
};

}  // namespace

OutputInfo* CreateOutputInfo(wl_output* output, uint32_t name, zxdg_output_manager_v1* manager)
{
    auto* info = new OutputInfo{};
    info->name = name;
    info->scale = 1;
    info->output = output;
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

int32_t OutputPlace(OutputInfo* const* outputs, int32_t count, const OutputInfo* output)
{
    std::vector<Point> positions;
    int32_t which = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!OutputReady(*outputs[i])) continue;
        if (outputs[i] == output) which = static_cast<int32_t>(positions.size());
        positions.push_back(outputs[i]->position);
    }
    return LayoutPlace(positions.data(), static_cast<int32_t>(positions.size()), which);
}
