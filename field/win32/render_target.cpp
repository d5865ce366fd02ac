#include "field/win32/render_target.h"

#include "common/win32/exception_guard.h"
#include "field/drawing_areas.h"

namespace {

void SetPixelPair(void* context, int32_t x, int32_t y, uint32_t colour)
{
    const auto* target = static_cast<const RenderTarget*>(context);
    EnterCriticalSection(target->lock);
    SetPixelV(target->memoryDC, x - target->area.left, y - target->area.top, colour);
    SetPixelV(target->screenDC, x, y, colour);
    LeaveCriticalSection(target->lock);
}

}  // namespace

uint32_t MonitorSeedTick(void* context)
{
    return MonitorSeed(GetTickCount(), static_cast<const RenderTarget*>(context)->monitorIndex);
}

// Before the pause a finished picture must show whole. The platform may hold a
// thread's last GDI calls in a batch until it flushes; Wine sends what a worker
// thread drew to the X server only once the window's own thread next waits for
// messages, so a message wakes that thread.
bool WaitUnlessTargetStopped(void* context, uint32_t milliseconds)
{
    const auto* target = static_cast<const RenderTarget*>(context);
    GdiFlush();
    PostMessageA(target->window, WM_NULL, 0, 0);
    return WaitUnlessStopped(*target->stop, milliseconds);
}

PictureSettings WindowPictureSettings(const RenderTarget& target)
{
    return PictureSettings{target.area, target.paletteMode, target.table};
}

PicturePlatform WindowPicturePlatform(RenderTarget& target)
{
    return PicturePlatform{&target, PixelSink{&target, &SetPixelPair}, &WaitUnlessTargetStopped, &MonitorSeedTick,
                           &target.stop->requested};
}

DWORD WINAPI RenderThreadMain(LPVOID parameter)
{
    const ExceptionGuard guard;
    auto& target = *static_cast<RenderTarget*>(parameter);
    RunPictureLoop(WindowPictureSettings(target), WindowPicturePlatform(target));
    return 0;
}
