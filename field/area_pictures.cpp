#include "field/area_pictures.h"

#include <algorithm>

void StartAreaPicture(AreaPicture& area, int32_t width, int32_t height, int32_t index, PaletteTable* table,
                      const AreaPictureStart& start, const PixelSink& sink)
{
    const PictureSettings settings{Rect{0, 0, width, height}, start.paletteMode, start.paletteMode ? table : nullptr};
    StartPacedPicture(area.picture, settings, MonitorSeed(start.firstSeed, index), start.pacePixelsPerSecond);
    area.sink = sink;
    area.held = false;
    area.owedMs = 0;
}

uint32_t AdvanceAreaPicture(AreaPicture& area, uint32_t elapsedMs)
{
    const PacedPicture& paced = area.picture;
    const uint32_t elapsed = elapsedMs > UINT32_MAX - area.owedMs ? UINT32_MAX : elapsedMs + area.owedMs;
    const bool pausing = !paced.painting && elapsed < paced.pauseLeftMs;
    if (area.held && !pausing) {
        area.owedMs = elapsed;
        return kFrameIntervalMs;
    }
    area.owedMs = 0;
    const uint32_t due = AdvancePacedPicture(area.picture, elapsed, area.sink);
    return due == 0 ? kFrameIntervalMs : due;
}

void StartAreaPictures(AreaPictures& set, const AreaList& list, int32_t count, const AreaPictureStart& start,
                       PaletteTable* const* tables, const PixelSink* sinks)
{
    set.count = std::min(count, list.count);
    for (int32_t i = 0; i < set.count; ++i) {
        const Rect& area = list.areas[i];
        StartAreaPicture(set.areas[i], RectWidth(area), RectHeight(area), i,
                         start.paletteMode ? tables[i] : nullptr, start, sinks[i]);
    }
}

uint32_t AdvanceAreaPictures(AreaPictures& set, uint32_t elapsedMs)
{
    uint32_t wait = kNoPictureDue;
    for (int32_t i = 0; i < set.count; ++i) wait = std::min(wait, AdvanceAreaPicture(set.areas[i], elapsedMs));
    return wait;
}
