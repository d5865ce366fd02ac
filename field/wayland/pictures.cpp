#include "field/wayland/pictures.h"

#include <algorithm>

void StartAreaPicture(AreaPicture& picture, const AreaSurface& area, uint32_t seed)
{
    picture = AreaPicture{};
    const PictureSettings settings{Rect{0, 0, area.width, area.height}, false, nullptr};
    StartPacedPicture(picture.paced, settings, seed);
}

uint32_t AdvanceAreaPicture(AreaPicture& picture, AreaSurface& area, uint32_t elapsedMs)
{
    const uint32_t elapsed = elapsedMs > UINT32_MAX - picture.owedMs ? UINT32_MAX : elapsedMs + picture.owedMs;
    const PixelSink sink{&area, SetBufferPixel};
    PacedPicture& paced = picture.paced;
    // A pause sets no pixel until it is over, so it needs no buffer.
    if (!paced.painting && elapsed < paced.pauseLeftMs) {
        picture.owedMs = 0;
        CommitChanges(area);
        const uint32_t left = AdvancePacedPicture(paced, elapsed, sink);
        return area.changed.count > 0 ? std::min(left, kFrameIntervalMs) : left;
    }
    if (!AreaWritable(area)) {
        picture.owedMs = elapsed;
        return kFrameIntervalMs;
    }
    picture.owedMs = 0;
    const uint32_t due = AdvancePacedPicture(paced, elapsed, sink);
    CommitChanges(area);
    // The last runs of a picture wait for the compositor's go-ahead, then show.
    return due == 0 || area.changed.count > 0 ? kFrameIntervalMs : due;
}
