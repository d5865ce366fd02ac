// The flowing colours where the display has no palette to rotate. Each monitor's
// back buffer is an 8-bit DIB section into which its rendering thread writes the
// palette entries of its pictures (no device context involved), with a palette
// table of its own made as fenwarth-render's, at the saver's own pace (writing a
// byte is so much faster than setting a pixel on a device context that a picture
// would otherwise show at once rather than unroll). At each cycling step that is due,
// the window's own thread sets every buffer's colour table to its palette as
// shown after that many steps and copies the buffer whole to the window: Wine
// shows what a thread draws when that thread next waits for messages, and a
// worker's drawing only when the window's thread wakes. A step that comes due
// while another is still being shown is never queued: the clock, not a count of
// timer messages, says which step a frame shows, and the system merges timer
// messages that wait.
#include "field/win32/flow.h"

#include <cstring>

#include "common/ticks.h"
#include "common/win32/exception_guard.h"
#include "field/pace.h"
#include "field/win32/surfaces.h"
#include "palette/recolour.h"

namespace {

constexpr uint32_t kNoStepShown = UINT32_MAX;
constexpr WORD kEntryBits = 8;
constexpr uint32_t kPaceLookPixels = 1024;  // pixels between looks at the clock: about a millisecond's

struct FlowMonitor {
    PaletteTable table;  // rebuilt by the monitor's rendering thread, read at each step
    uint8_t* entries;    // the back buffer's bits: top-down rows of `stride` bytes
    int32_t stride;
    Rect area;  // in client coordinates, as the picture loop sets pixels
    // The rendering thread's pace: the picture's pixels set so far, since the
    // tick count at its first, and the stop request that ends a wait for it.
    uint32_t drawn;
    DWORD paceStart;
    StopRequest* stop;
};

// Zero until used, so they add nothing to the file.
FlowMonitor gFlowMonitors[kMaxMonitors];
DWORD gStartTick;
uint32_t gStepsShown;

HBITMAP MakeEntryBitmap(HDC screenDC, const Rect& area, int monitor)
{
    // Black in every entry until the first step.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[kShownWords];
    } info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = RectWidth(area);
    info.header.biHeight = -RectHeight(area);  // top-down: row 0 first
    info.header.biPlanes = 1;
    info.header.biBitCount = kEntryBits;
    info.header.biCompression = BI_RGB;
    FlowMonitor& f = gFlowMonitors[monitor];
    void* bits = nullptr;
    const HBITMAP bitmap =
        CreateDIBSection(screenDC, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    f.entries = static_cast<uint8_t*>(bits);
    f.stride = (RectWidth(area) + 3) & ~3;  // each row a whole number of 32-bit words
    f.area = area;
    return bitmap;
}

bool StartFlow(HWND window)
{
    // The clear went through GDI, which matched black to some entry that may
    // well turn; entry 0, the static black, never does.
    GdiFlush();
    for (int i = 0; i < gSurfaces.monitorCount; ++i) {
        const FlowMonitor& f = gFlowMonitors[i];
        std::memset(f.entries, 0, static_cast<size_t>(f.stride) * static_cast<size_t>(RectHeight(f.area)));
    }
    gStartTick = GetTickCount();
    gStepsShown = kNoStepShown;
    return SetTimer(window, kFlowTimer, kFlowTimerMs, nullptr) != 0;
}

// A stop request ends the wait at once, and the loop before its next pixel.
void SetEntry(void* context, int32_t x, int32_t y, uint32_t colour)
{
    FlowMonitor& f = *static_cast<FlowMonitor*>(context);
    f.entries[(y - f.area.top) * f.stride + (x - f.area.left)] = static_cast<uint8_t>(PaletteColourEntry(colour));
    if (f.drawn++ == 0) {
        f.paceStart = GetTickCount();
    } else if (f.drawn % kPaceLookPixels == 0) {
        const uint32_t due = PaceDueMs(f.drawn);
        const uint32_t since = TickSince(f.paceStart, GetTickCount());
        if (due > since) WaitUnlessStopped(*f.stop, due - since);
    }
}

// Every picture follows a wait (the start delay, then each pause), so its pace starts after one.
bool WaitThenRestartPace(void* context, uint32_t milliseconds)
{
    gFlowMonitors[static_cast<const RenderTarget*>(context)->monitorIndex].drawn = 0;
    return WaitUnlessTargetStopped(context, milliseconds);
}

// The table is read by the window's thread while this one rebuilds a ramp of it
// for each new picture, without a lock, as the cycling thread reads the hardware
// palette's (palette/win32/palette.cpp): no pixel shows the ramp being rebuilt.
// Until the table is made here, every pixel is entry 0, black in any table.
DWORD WINAPI FlowThreadMain(LPVOID parameter)
{
    const ExceptionGuard guard;
    auto& target = *static_cast<RenderTarget*>(parameter);
    FlowMonitor& f = gFlowMonitors[target.monitorIndex];
    // As fenwarth-render --palette makes it: from this thread's generator, before it is seeded.
    PrepareTable(f.table, kStandardStaticColours);
    f.stop = target.stop;
    PicturePlatform platform = WindowPicturePlatform(target);
    platform.pixels = PixelSink{&f, &SetEntry};
    platform.waitUnlessStopped = &WaitThenRestartPace;
    RunPictureLoop(PictureSettings{target.area, true, &f.table}, platform);
    return 0;
}

void ShowDueStep(WPARAM timer)
{
    if (timer != kFlowTimer) return;
    const uint32_t steps = CyclingStepsAfterMs(TickSince(gStartTick, GetTickCount()));
    if (steps == gStepsShown) return;
    gStepsShown = steps;
    for (int i = 0; i < gSurfaces.monitorCount; ++i) {
        // The words' 0x00RRGGBB, stored low byte first, are an RGBQUAD's blue, green, red and zero.
        uint32_t colours[kShownWords];
        ShownWords(gFlowMonitors[i].table, steps, kXrgb8888Layout, colours);
        SetDIBColorTable(gSurfaces.monitors[i].memoryDC, 0, kShownWords, reinterpret_cast<const RGBQUAD*>(colours));
        CopyBackBuffer(i);
    }
}

static_assert(sizeof(RGBQUAD) == sizeof(uint32_t));

constexpr SurfaceFlow kFlow = {&MakeEntryBitmap, &StartFlow, &FlowThreadMain, &ShowDueStep};

}  // namespace

void UseFlowOnEveryDisplay() { gSurfaceFlow = &kFlow; }

uint32_t FlowStepsShown() { return gStepsShown; }
