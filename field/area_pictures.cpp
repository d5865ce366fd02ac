#include "field/area_pictures.h"

#include <algorithm>

void StartAreaPictures(AreaPictures& set, const AreaList& list, int32_t count, bool paletteMode,
                       PaletteTable* table, uint32_t firstSeed, const PixelSink* sinks)
{
    set.count = std::min(count, list.count);
    for (int32_t i = 0; i < set.count; ++i) {
        const Rect& area = list.areas[i];
        const PictureSettings settings{Rect{0, 0, RectWidth(area), RectHeight(area)}, paletteMode, table};
        StartPacedPicture(set.pictures[i], settings, MonitorSeed(firstSeed, i));
        set.sinks[i] = sinks[i];
    }
}

uint32_t AdvanceAreaPictures(AreaPictures& set, uint32_t elapsedMs, uint32_t paintingWaitMs)
{
    uint32_t wait = kNoPictureDue;
    for (int32_t i = 0; i < set.count; ++i) {
        const uint32_t due = AdvancePacedPicture(set.pictures[i], elapsedMs, set.sinks[i]);
        wait = std::min(wait, due == 0 ? paintingWaitMs : due);
    }
    return wait;
}
