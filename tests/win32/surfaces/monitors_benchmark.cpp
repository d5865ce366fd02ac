// How long each monitor's picture takes when two monitors draw at once, against
// the same picture on that monitor alone, and how long a close takes while both
// draw. Run on the two-monitor display of tools/test-env (not by CTest):
//   monitors_benchmark [--help] [--runs N]
// The rendering threads get fixed tick counts, so both ways draw the same
// pictures; a picture ends where its thread starts the pause.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/float_precision.h"
#include "common/win32/frame_state.h"
#include "common/win32/rect.h"
#include "field/win32/screen_saver_proc.h"
#include "field/win32/surfaces.h"
#include "surfaces_support.h"

namespace {

constexpr char kProgram[] = "monitors_benchmark.exe";
constexpr int kCloseRuns = 5;
constexpr DWORD kDrawingBeforeCloseMs = 300;
constexpr DWORD kPictureWaitMs = 120000;

LRESULT CALLBACK BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ScreenSaverProc(window, message, wParam, lParam);
}

HWND MakeWindow(const RECT& r)
{
    static bool registered = false;
    WNDCLASSA c = {};
    c.style = CS_OWNDC;
    c.lpfnWndProc = &BenchProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "FenwarthMonitorsBench";
    if (!registered) registered = RegisterClassA(&c) != 0;
    return CreateWindowExA(WS_EX_TOPMOST, c.lpszClassName, "Screen Saver", WS_POPUP, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, c.hInstance, nullptr);
}

// Milliseconds from the first erase to each record's pause; empty on failure.
std::vector<double> PictureTimes(const RECT& r, DWORD tick)
{
    WatchRenderThreads();
    FixWorkerTickCount(tick);
    HWND window = MakeWindow(r);
    if (window == nullptr) return {};
    const int count = gSurfaces.monitorCount;
    const double start = NowMs();
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    PumpUntil(
        [&] {
            for (int i = 0; i < count; ++i) {
                if (PicturesFinished(i) == 0) return false;
            }
            return true;
        },
        kPictureWaitMs);
    std::vector<double> times(count, -1.0);
    for (int i = 0; i < count; ++i) {
        if (FirstPauseMs(i) >= 0) times[i] = FirstPauseMs(i) - start;
    }
    DestroyWindow(window);
    PumpFor(50);
    return times;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            printf("usage: monitors_benchmark [--help] [--runs N]\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            runs = std::atoi(argv[++i]);
        } else {
            fprintf(stderr, "monitors_benchmark: bad argument %s\nusage: monitors_benchmark [--help] [--runs N]\n",
                    argv[i]);
            return 2;
        }
    }
    UseDoublePrecision();
    gFrame.isPreview = true;  // input during the run closes nothing
    if (GetSystemMetrics(SM_CMONITORS) < 2) {
        fprintf(stderr, "monitors_benchmark: needs two monitors\n");
        return 1;
    }
    const RECT virtualScreen = {0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const size_t changesBefore = LeaveWindowsUnmanaged(kProgram);

    // The monitors' parts as the saver's window gets them.
    HWND probe = MakeWindow(virtualScreen);
    const RECT primary = ToRECT(gSurfaces.monitors[0].area);
    const RECT second = ToRECT(gSurfaces.monitors[1].area);
    DestroyWindow(probe);
    printf("monitors %ld x %ld and %ld x %ld; %d run(s)\n", primary.right - primary.left, primary.bottom - primary.top,
           second.right - second.left, second.bottom - second.top, runs);

    std::vector<double> ratios[2];
    for (int run = 0; run < runs; ++run) {
        const DWORD tick = 1000 + 7919 * run;
        const std::vector<double> both = PictureTimes(virtualScreen, tick);
        const std::vector<double> primaryAlone = PictureTimes(primary, tick);
        const std::vector<double> secondAlone = PictureTimes(second, tick + kMonitorSeedStep);
        if (both.size() != 2 || primaryAlone.size() != 1 || secondAlone.size() != 1) {
            printf("run %d: a window could not be made\n", run);
            continue;
        }
        const double alone[2] = {primaryAlone[0], secondAlone[0]};
        for (int i = 0; i < 2; ++i) ratios[i].push_back(both[i] / alone[i]);
        printf("run %d (tick %lu): primary %.0f ms with both, %.0f ms alone (x %.2f); second %.0f ms with both, "
               "%.0f ms alone (x %.2f)\n",
               run, static_cast<unsigned long>(tick), both[0], alone[0], both[0] / alone[0], both[1], alone[1],
               both[1] / alone[1]);
    }
    printf("median ratio with both / alone: primary %.2f, second %.2f\n", Median(ratios[0]), Median(ratios[1]));

    std::vector<double> closes;
    for (int run = 0; run < kCloseRuns; ++run) {
        HWND window = MakeWindow(virtualScreen);
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        PumpFor(kDrawingBeforeCloseMs);
        const double start = NowMs();
        DestroyWindow(window);
        closes.push_back(NowMs() - start);
        PumpFor(50);
    }
    std::sort(closes.begin(), closes.end());
    printf("destruction while both draw (every thread stopped and joined, surfaces freed): median %.2f ms, "
           "max %.2f ms over %d\n",
           closes[closes.size() / 2], closes.back(), kCloseRuns);

    StopWatchingRenderThreads();
    RestoreWindowManagement(changesBefore);
    return 0;
}
