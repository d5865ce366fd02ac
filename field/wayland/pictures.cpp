#include "field/wayland/pictures.h"

#include <algorithm>

#include "field/area_pictures.h"
#include "field/wayland/surfaces.h"

struct WaylandArea {
    wl_surface* surface;
    int32_t index;  // its seed's place in the layout
    bool started;   // has buffers and a picture
    bool noMemory;  // its last sizing could not have its buffers
    AreaSurface pixels;
    AreaPalette palette;  // palette mode
    AreaPicture picture;
};

namespace {

void StopArea(WaylandArea& area)
{
    if (!area.started) return;
    DestroyAreaSurface(area.pixels);
    area.started = false;
}

// Palette mode: the step due, once the free buffer can take it; the one missed
// while the compositor holds both is shown when it lets one go.
uint32_t CycleArea(WaylandArea& area, const PaletteClock& clock, uint64_t nowMs)
{
    uint64_t steps = 0;
    uint32_t words[kShownWords];
    if (DueShownWords(area.palette, clock, nowMs, steps, words) && RecolourAndCommit(area.pixels, words)) {
        area.palette.stepsShown = steps;
    }
    return MsToNextStep(clock, nowMs);
}

}  // namespace

void SetUpPictures(WaylandPictures& p, wl_shm* shm, uint32_t seed, uint64_t pacePixelsPerSecond, bool palette)
{
    p = WaylandPictures{};
    p.shm = shm;
    p.seed = seed;
    p.pacePixelsPerSecond = pacePixelsPerSecond;
    p.palette = palette;
    p.clock = StartPaletteClock();
}

WaylandArea* AddArea(WaylandPictures& p, wl_surface* surface, int32_t index)
{
    auto* area = new WaylandArea{};
    area->surface = surface;
    area->index = index;
    p.areas.push_back(area);
    return area;
}

std::string SizeArea(WaylandPictures& p, WaylandArea& area, int32_t width, int32_t height)
{
    StopArea(area);
    area.noMemory = !CreateAreaSurface(p.shm, area.surface, width, height, p.palette, area.pixels);
    if (area.noMemory) {
        return "no memory for a " + std::to_string(width) + " x " + std::to_string(height) + " area: it stays empty";
    }
    ForgetShownStep(area.palette);
    // In palette mode the entries take the picture whenever it draws, and the
    // buffers show them at the cycling steps.
    const PixelSink sink = p.palette ? PixelSink{&area.pixels.plane, SetPlaneEntry}
                                     : PixelSink{&area.pixels, SetBufferPixel};
    StartAreaPicture(area.picture, width, height, area.index, &area.palette.table,
                     AreaPictureStart{p.palette, p.seed, p.pacePixelsPerSecond}, sink);
    area.started = true;
    return {};
}

void RemoveArea(WaylandPictures& p, WaylandArea* area)
{
    StopArea(*area);
    p.areas.erase(std::remove(p.areas.begin(), p.areas.end(), area), p.areas.end());
    delete area;
}

uint32_t AdvancePictures(WaylandPictures& p, uint32_t elapsedMs, uint64_t nowMs)
{
    uint32_t wait = kNoPictureDue;
    for (WaylandArea* area : p.areas) {
        if (!area->started) continue;
        AreaSurface& pixels = area->pixels;
        // A buffer the compositor holds is never written; the entries always can be.
        area->picture.held = !p.palette && !AreaWritable(pixels);
        wait = std::min(wait, AdvanceAreaPicture(area->picture, elapsedMs));
        // The last runs of a picture wait for the compositor's go-ahead, then show.
        CommitChanges(pixels);
        if (pixels.changed.count > 0) wait = std::min(wait, kFrameIntervalMs);
        if (p.palette) wait = std::min(wait, CycleArea(*area, p.clock, nowMs));
    }
    return wait;
}

bool NoAreaDrawn(const WaylandPictures& p)
{
    return !p.areas.empty() &&
           std::all_of(p.areas.begin(), p.areas.end(), [](const WaylandArea* a) { return a->noMemory; });
}

void StopPictures(WaylandPictures& p)
{
    for (WaylandArea* area : p.areas) {
        StopArea(*area);
        delete area;
    }
    p = WaylandPictures{};
}
