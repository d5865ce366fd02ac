#include "field/wayland/surfaces.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr char kMemoryName[] = "area buffers";  // what /proc shows of the memory file

void Released(void* data, wl_buffer*) { static_cast<AreaBuffer*>(data)->held = false; }

const wl_buffer_listener kBufferListener = {.release = Released};

void FrameDone(void* data, wl_callback* callback, uint32_t)
{
    auto& area = *static_cast<AreaSurface*>(data);
    wl_callback_destroy(callback);
    area.frame = nullptr;
}

const wl_callback_listener kFrameListener = {.done = FrameDone};

// The unused byte of XRGB8888, set: some compositors hand it on as alpha
// (Weston's pixman renderer to its screenshots), and a zero there is invisible.
constexpr uint32_t kOpaque = 0xFF000000;

// XRGB8888's pixel from an RGB colour (red | green << 8 | blue << 16).
uint32_t XrgbPixel(uint32_t colour)
{
    return kOpaque | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

void CopyRun(const AreaSurface& area, const uint32_t* from, uint32_t* to, const Rect& run)
{
    for (int32_t y = run.top; y < run.bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(area.width);
        std::copy(from + row + run.left, from + row + run.right, to + row + run.left);
    }
}

void AskForFrame(AreaSurface& area)
{
    area.frame = wl_surface_frame(area.surface);
    wl_callback_add_listener(area.frame, &kFrameListener, &area);
}

}  // namespace

bool CreateAreaSurface(wl_shm* shm, wl_surface* surface, int32_t width, int32_t height, bool withEntries,
                       AreaSurface& area)
{
    area = AreaSurface{};
    area.surface = surface;
    area.width = width;
    area.height = height;
    const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
    const size_t bufferSize = stride * static_cast<size_t>(height);
    area.memorySize = bufferSize * kAreaBufferCount;
    if (width <= 0 || height <= 0 || area.memorySize > static_cast<size_t>(INT32_MAX)) return false;
    if (withEntries && !CreateEntryPlane(area.plane, width, height)) return false;
    const int fd = memfd_create(kMemoryName, MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(area.memorySize)) == 0) {
        area.memory = mmap(nullptr, area.memorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (fd < 0 || area.memory == nullptr || area.memory == MAP_FAILED) {
        if (fd >= 0) close(fd);
        area.memory = nullptr;
        DestroyAreaSurface(area);
        return false;
    }
    std::fill_n(static_cast<uint32_t*>(area.memory), area.memorySize / kBytesPerPixel, kOpaque);  // black
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(area.memorySize));
    for (int32_t i = 0; i < kAreaBufferCount; ++i) {
        AreaBuffer& b = area.buffers[i];
        const size_t offset = bufferSize * static_cast<size_t>(i);
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(offset), width, height,
                                             static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        b.pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(area.memory) + offset);
        wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    }
    wl_shm_pool_destroy(pool);  // the buffers keep the memory
    close(fd);

    wl_surface_attach(surface, area.buffers[0].buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, width, height);
    area.buffers[0].held = true;
    area.drawn = 1;
    AskForFrame(area);
    wl_surface_commit(surface);
    return true;
}

void DestroyAreaSurface(AreaSurface& area)
{
    if (area.frame != nullptr) wl_callback_destroy(area.frame);
    for (AreaBuffer& b : area.buffers) {
        if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    }
    if (area.memory != nullptr) munmap(area.memory, area.memorySize);
    DestroyEntryPlane(area.plane);
    area = AreaSurface{};
}

bool AreaWritable(AreaSurface& area)
{
    AreaBuffer& drawn = area.buffers[area.drawn];
    if (drawn.held) return false;
    if (area.missing.count > 0) {
        const uint32_t* shown = area.buffers[1 - area.drawn].pixels;
        for (int32_t i = 0; i < area.missing.count; ++i) CopyRun(area, shown, drawn.pixels, area.missing.runs[i]);
        ClearChangedRuns(area.missing);
    }
    return true;
}

void SetBufferPixel(void* context, int32_t x, int32_t y, uint32_t colour)
{
    auto& area = *static_cast<AreaSurface*>(context);
    area.buffers[area.drawn].pixels[static_cast<size_t>(y) * static_cast<size_t>(area.width) + static_cast<size_t>(x)] =
        XrgbPixel(colour);
    NoteChangedPixel(area.changed, x, y);
}

bool RecolourAndCommit(AreaSurface& area, const uint32_t (&words)[kShownWords])
{
    AreaBuffer& drawn = area.buffers[area.drawn];
    if (drawn.held || area.frame != nullptr) return false;
    RecolourRows(area.plane.entries, static_cast<size_t>(area.width) * static_cast<size_t>(area.height), words,
                 drawn.pixels);
    wl_surface_attach(area.surface, drawn.buffer, 0, 0);
    wl_surface_damage_buffer(area.surface, 0, 0, area.width, area.height);
    drawn.held = true;
    AskForFrame(area);
    wl_surface_commit(area.surface);
    area.drawn = 1 - area.drawn;
    return true;
}

void CommitChanges(AreaSurface& area)
{
    if (area.changed.count == 0 || area.frame != nullptr) return;
    AreaBuffer& drawn = area.buffers[area.drawn];
    wl_surface_attach(area.surface, drawn.buffer, 0, 0);
    for (int32_t i = 0; i < area.changed.count; ++i) {
        const Rect& run = area.changed.runs[i];
        wl_surface_damage_buffer(area.surface, run.left, run.top, RectWidth(run), RectHeight(run));
    }
    drawn.held = true;
    AskForFrame(area);
    wl_surface_commit(area.surface);
    area.missing = area.changed;
    ClearChangedRuns(area.changed);
    area.drawn = 1 - area.drawn;
}
