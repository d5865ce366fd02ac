// How long one whole picture takes on a real window under Wine, against its two
// floors: the field's evaluation alone and the bare SetPixelV pairs for the same
// pixels, so that the loop's own cost (the seam, the stop check, the surface
// lock) shows. Then how long a close takes, from the request to the end of
// StopDrawing, while drawing and during the pause. Not a test: it prints figures.
//   surfaces_benchmark [--help] [WIDTH HEIGHT] [--runs N]
// The window is WIDTH x HEIGHT at the screen's top left (default: the screen).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/float_precision.h"
#include "common/win32/frame_state.h"
#include "common/thread_random.h"
#include "field/spiral_scan.h"
#include "field/win32/screen_saver_proc.h"
#include "field/win32/surfaces.h"
#include "surfaces_support.h"

namespace {

constexpr uint32_t kSeeds[] = {1, 2, 3};  // three charge sets, the same for every measure
constexpr int kCloseRuns = 5;
constexpr DWORD kDrawingBeforeCloseMs = 200;

// Records the loop's pixels in memory, to replay them as bare SetPixelV pairs.
struct Recorder {
    std::vector<int32_t> xs, ys;
    std::vector<uint32_t> colours;
    static void SetPixel(void* context, int32_t x, int32_t y, uint32_t colour)
    {
        auto* r = static_cast<Recorder*>(context);
        r->xs.push_back(x);
        r->ys.push_back(y);
        r->colours.push_back(colour);
    }
    static bool Wait(void*, uint32_t) { return true; }
    static uint32_t Tick(void*) { return 0; }
};

// ScreenSaverProc makes and frees the surfaces; the benchmark draws itself, so
// erase and paint start nothing here.
LRESULT CALLBACK BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    default:
        return ScreenSaverProc(window, message, wParam, lParam);
    }
}

double gDestroyEnd = 0;
// The saver's own path, with the end of WM_DESTROY (StopDrawing) timed.
LRESULT CALLBACK CloseWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = ScreenSaverProc(window, message, wParam, lParam);
    if (message == WM_DESTROY) gDestroyEnd = NowMs();
    return result;
}

HWND MakeWindow(WNDPROC procedure, const char* className, int width, int height)
{
    WNDCLASSA c = {};
    c.style = CS_OWNDC;
    c.lpfnWndProc = procedure;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = className;
    RegisterClassA(&c);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, className, "Screen Saver", WS_POPUP, 0, 0, width, height, nullptr,
                                  nullptr, c.hInstance, nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        PumpFor(100);
    }
    return window;
}

struct PictureFigures {
    double whole = 1e30, evaluation = 1e30, pairs = 1e30;
    long pixels = 0;
};

void MeasurePictures(int width, int height, int runs)
{
    HWND window = MakeWindow(&BenchWindowProc, "FenwarthBenchDraw", width, height);
    if (window == nullptr || gSurfaces.monitors[0].backBitmap == nullptr) {
        printf("no window or back buffer of %d x %d\n", width, height);
        return;
    }
    SurfaceState& s = gSurfaces;
    OpenStopRequest(s.stop);
    s.palette.stop = &s.stop;
    MonitorSurface& m = s.monitors[0];
    if (s.paletteMode && !SetUpPalette(s.palette, m.screenDC, m.memoryDC)) {
        printf("palette set-up failed\n");
        DestroyWindow(window);
        return;
    }
    s.drawingStarted = true;
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    m.target = RenderTarget{s.window, m.screenDC, m.memoryDC, m.area, 0, s.paletteMode, s.palette.table, &s.stop, &lock};
    const PictureSettings settings = WindowPictureSettings(m.target);
    const PicturePlatform drawing = WindowPicturePlatform(m.target);
    const Rect area = settings.area;
    const Point centre = SpiralCentre(area);
    printf("window %d x %d, %s mode, %d run(s) of %d charge sets\n", RectWidth(area), RectHeight(area),
           s.paletteMode ? "palette" : "true-colour", runs, static_cast<int>(std::size(kSeeds)));

    double wholeTotal = 0, evaluationTotal = 0, pairsTotal = 0;
    for (uint32_t seed : kSeeds) {
        Recorder recorder;
        const PicturePlatform memory{&recorder, PixelSink{&recorder, &Recorder::SetPixel}, &Recorder::Wait,
                                     &Recorder::Tick, nullptr};
        ThreadRandom::seed(seed);
        PictureLoopState recorded;
        PaintPicture(recorded, settings, memory);
        const size_t n = recorder.colours.size();

        PictureFigures best;
        best.pixels = static_cast<long>(n);
        for (int run = 0; run < runs; ++run) {
            volatile uint32_t sink = 0;
            double t = NowMs();
            uint32_t sum = 0;
            if (settings.paletteMode) {
                SpiralScan(area, centre, [&](int32_t x, int32_t y) {
                    sum += PaletteColour(EvaluatePotential(recorded.set, x, y), recorded.rampIndex);
                    return true;
                });
            } else {
                SpiralScan(area, centre, [&](int32_t x, int32_t y) {
                    sum += TrueColour(EvaluatePotential(recorded.set, x, y), recorded.trueColours);
                    return true;
                });
            }
            sink = sum;
            best.evaluation = std::min(best.evaluation, NowMs() - t);

            t = NowMs();
            for (size_t i = 0; i < n; ++i) {
                SetPixelV(m.memoryDC, recorder.xs[i], recorder.ys[i], recorder.colours[i]);
                SetPixelV(m.screenDC, recorder.xs[i], recorder.ys[i], recorder.colours[i]);
            }
            GdiFlush();
            best.pairs = std::min(best.pairs, NowMs() - t);

            ThreadRandom::seed(seed);
            PictureLoopState whole;
            t = NowMs();
            PaintPicture(whole, settings, drawing);
            GdiFlush();
            best.whole = std::min(best.whole, NowMs() - t);
            if (std::memcmp(&whole.set, &recorded.set, sizeof whole.set) != 0) printf("  charges differ!\n");
            (void)sink;
        }
        printf("  seed %u: %ld pixels, %d charge(s): whole %.1f ms, evaluation %.1f ms, pairs %.1f ms, ratio %.3f\n",
               seed, best.pixels, recorded.set.count, best.whole, best.evaluation, best.pairs,
               best.whole / (best.evaluation + best.pairs));
        wholeTotal += best.whole;
        evaluationTotal += best.evaluation;
        pairsTotal += best.pairs;
    }
    printf("  all: whole %.1f ms, evaluation %.1f ms + pairs %.1f ms = %.1f ms; whole / floors = %.3f\n",
           wholeTotal, evaluationTotal, pairsTotal, evaluationTotal + pairsTotal,
           wholeTotal / (evaluationTotal + pairsTotal));
    DestroyWindow(window);
    DeleteCriticalSection(&lock);
    PumpFor(50);
}

// From the close request (WM_CLOSE, which the preview frame passes on to
// DefWindowProcA and so to DestroyWindow) to the end of StopDrawing.
void MeasureCloses(int width, int height, bool duringPause)
{
    std::vector<double> times;
    for (int run = 0; run < kCloseRuns; ++run) {
        WatchRenderThreads();
        HWND window = MakeWindow(&CloseWindowProc, "FenwarthBenchClose", width, height);
        if (window == nullptr || gSurfaces.monitors[0].renderThread == nullptr) {
            printf("no drawing window\n");
            StopWatchingRenderThreads();
            return;
        }
        if (duringPause) {
            if (!WaitForPictures(1, 60000)) printf("  (picture not done in 60 s)\n");
        } else {
            PumpFor(kDrawingBeforeCloseMs);
        }
        const double start = NowMs();
        SendMessageA(window, WM_CLOSE, 0, 0);
        times.push_back(gDestroyEnd - start);
        if (IsWindow(window)) DestroyWindow(window);
        PumpFor(50);
    }
    StopWatchingRenderThreads();
    std::sort(times.begin(), times.end());
    printf("close %s, %d x %d: median %.2f ms, max %.2f ms over %d closes\n",
           duringPause ? "during the pause" : "while drawing", width, height, times[times.size() / 2], times.back(),
           static_cast<int>(times.size()));
}

int Usage(FILE* to, int status)
{
    fprintf(to, "usage: surfaces_benchmark [--help] [WIDTH HEIGHT] [--runs N]\n");
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    UseDoublePrecision();

    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    int runs = 2;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return Usage(stdout, 0);
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (argv[i][0] >= '0' && argv[i][0] <= '9') {
            sizes.push_back(std::atoi(argv[i]));
        } else {
            fprintf(stderr, "surfaces_benchmark: bad argument %s\n", argv[i]);
            return Usage(stderr, 2);
        }
    }
    if (sizes.size() == 2) {
        width = sizes[0];
        height = sizes[1];
    } else if (!sizes.empty() || runs < 1) {
        return Usage(stderr, 2);
    }
    gFrame.isPreview = true;  // input during the run closes nothing

    MeasurePictures(width, height, runs);
    MeasureCloses(width, height, false);
    MeasureCloses(std::min(width, 640), std::min(height, 480), true);
    return 0;
}
