// The flowing colours where the display has no palette to rotate, as the X11
// and Wayland programs show them. Each monitor's rendering thread writes the
// palette entries of its pictures, a byte a pixel, into a buffer of its own (no
// device context involved), with a palette table of its own made as
// fenwarth-render's, at the saver's own pace (a byte is written so much faster
// than a pixel is set on a device context that a picture would otherwise show
// at once rather than unroll). At each cycling step that is due, the window's
// own thread colours every monitor's entries anew through its palette as shown
// after that many steps into its back buffer, a 32-bit DIB section, and copies
// that whole to the window: Wine shows what a thread draws when that thread
// next waits for messages, and a worker's drawing only when the window's thread
// wakes. (An 8-bit DIB section with its colour table turned would do the same
// through GDI, at twice the cost under Wine: GDI's conversion is slower than the
// core's.) A step that comes due while another is still being shown is never
// queued: the clock, not a count of timer messages, says which step a frame
// shows, and the system merges timer messages that wait.
#include "field/win32/flow.h"

#include <cstring>

#include "common/ticks.h"
#include "common/win32/exception_guard.h"
#include "field/entry_plane.h"
#include "field/pace.h"
#include "field/win32/surfaces.h"
#include "palette/recolour.h"

namespace {

// A back buffer's format: 32 bits a pixel, no colour table.
constexpr BITMAPINFOHEADER kWordBitmap = {sizeof(BITMAPINFOHEADER), 0, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
constexpr uint32_t kPaceLookPixels = 16384;  // pixels between looks at the clock: about a cycling step's at the pace

// The table last, so that the other fields lie a byte's offset away.
struct FlowMonitor {
    uint32_t* words;    // the back buffer's bits: top-down rows of the area, a 0x00RRGGBB word a pixel
    EntryPlane plane;   // the same rows, a byte a pixel, after them in the back buffer
    uint32_t pixels;    // the area's
    // The rendering thread's pace: the picture's pixels set so far, since the
    // tick count at its first, and the stop request that ends a wait for it.
    uint32_t drawn;
    DWORD paceStart;
    StopRequest* stop;
    PaletteTable table;  // rebuilt by the monitor's rendering thread, read at each step
};

// Zero until used, so they add nothing to the file.
FlowMonitor gFlowMonitors[kMaxMonitors];
DWORD gStartTick;
uint64_t gStepsShown;

// The back buffer is a 32-bit DIB section of the area's width whose first rows
// are the area's pixels and whose further rows, a quarter as many, hold its
// entries: what the monitor needs, had and freed as one. The entries start as
// 0, the static black.
HBITMAP MakeWordBitmap(HDC screenDC, const Rect& area, int monitor)
{
    const uint32_t height = static_cast<uint32_t>(RectHeight(area));
    FlowMonitor& f = gFlowMonitors[monitor];
    f.plane.width = RectWidth(area);
    f.plane.height = RectHeight(area);
    f.pixels = static_cast<uint32_t>(f.plane.width) * height;
    BITMAPINFO info = {kWordBitmap, {}};
    info.bmiHeader.biWidth = f.plane.width;
    info.bmiHeader.biHeight = -static_cast<LONG>(height + (height + 3) / 4);  // top-down: row 0 first
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screenDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    f.words = static_cast<uint32_t*>(bits);
    f.plane.entries = reinterpret_cast<uint8_t*>(f.words + f.pixels);
    if (bitmap != nullptr) std::memset(f.plane.entries, 0, f.pixels);
    return bitmap;
}

bool StartFlow(HWND window)
{
    gStartTick = GetTickCount();
    gStepsShown = kNoStepShown;
    return SetTimer(window, kFlowTimer, kFlowTimerMs, nullptr) != 0;
}

// A stop request ends the wait at once, and the loop before its next pixel.
void SetEntry(void* context, int32_t x, int32_t y, uint32_t colour)
{
    FlowMonitor& f = *static_cast<FlowMonitor*>(context);
    SetPlaneEntry(&f.plane, x, y, colour);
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

// The table and the entries are read by the window's thread while this one
// writes them, without a lock, as the cycling thread reads the hardware
// palette's (palette/win32/palette.cpp): no pixel shows the ramp being rebuilt
// for a new picture, and a frame that catches an entry being written shows the
// pixel as it was or as it is. Until the table is made here, every entry is 0,
// black in any table.
DWORD WINAPI FlowThreadMain(LPVOID parameter)
{
    const ExceptionGuard guard;
    auto& target = *static_cast<RenderTarget*>(parameter);
    FlowMonitor& f = gFlowMonitors[target.monitorIndex];
    // As fenwarth-render --palette makes it: from this thread's generator, before it is seeded.
    PrepareTable(f.table, kStandardStaticColours);
    f.stop = target.stop;
    const PicturePlatform platform{&target, PixelSink{&f, &SetEntry}, &WaitThenRestartPace, &MonitorSeedTick,
                                   &target.stop->requested};
    // In the area's own coordinates, as the plane's: the same picture for the seed.
    RunPictureLoop(PictureSettings{Rect{0, 0, f.plane.width, f.plane.height}, true, &f.table}, platform);
    return 0;
}

void ShowDueStep(WPARAM timer)
{
    if (timer != kFlowTimer) return;
    const std::optional<uint64_t> steps = NewCyclingStepAfterMs(gStepsShown, TickSince(gStartTick, GetTickCount()));
    if (!steps) return;
    gStepsShown = *steps;
    GdiFlush();  // the last frame's copies are done before the words change
    for (int i = 0; i < gSurfaces.monitorCount; ++i) {
        const FlowMonitor& f = gFlowMonitors[i];
        uint32_t words[kShownWords];
        ShownWords(f.table, *steps, kXrgb8888Layout, words);
        RecolourRows(f.plane.entries, f.pixels, words, f.words);
        CopyBackBuffer(i);
    }
}

constexpr SurfaceFlow kFlow = {&MakeWordBitmap, &StartFlow, &FlowThreadMain, &ShowDueStep};

}  // namespace

void UseFlowOnEveryDisplay() { gSurfaceFlow = &kFlow; }

uint64_t FlowStepsShown() { return gStepsShown; }
