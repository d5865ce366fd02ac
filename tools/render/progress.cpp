/*
 * Keeps one line on stderr rewritten in place while other threads advance an atomic counter.
 * StartProgress opens a stage, ShowProgress redraws the line with an estimate of the time left,
 * and EndProgress wipes it. One Progress serves stage after stage, so a new stage simply
 * overwrites the line of the one before.
 */
#include "tools/render/progress.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {
// Often enough to look alive, seldom enough to cost nothing.
constexpr auto kShowEvery = std::chrono::milliseconds(100);
}

bool ProgressWanted(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

void StartProgress(Progress& progress, bool shown, const std::string& stage, const std::string& unit, uint64_t total)
{
    progress.shown = shown;
    progress.stage = stage;
    progress.unit = unit;
    progress.total = total;
    progress.done = 0;
    progress.start = std::chrono::steady_clock::now();
}

void ShowProgress(Progress& progress)
{
    if (!progress.shown || progress.total == 0) return;
    const auto now = std::chrono::steady_clock::now();
    // lastShown means nothing until a line has been printed, so printed is tested first.
    if (progress.printed && now - progress.lastShown < kShowEvery) return;
    progress.lastShown = now;
    const auto elapsed = now - progress.start;
    // Read once, so that the figures in one line agree while workers keep counting.
    const uint64_t done = progress.done.load();
    const double seconds = std::chrono::duration<double>(elapsed).count();
    char remaining[48] = "";
    // Assumes a steady pace: 30 of 120 rows in 2 s leaves 2 * 90 / 30 = 6 s. Zero done would
    // divide by zero.
    if (done > 0 && done < progress.total) {
        std::snprintf(remaining, sizeof remaining, ", about %.0f s left",
                      seconds * static_cast<double>(progress.total - done) / static_cast<double>(done));
    }
    std::fprintf(stderr, "\r\033[Kfenwarth-render: %s: %llu of %llu %s, %llu to go%s", progress.stage.c_str(),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(progress.total),
                 progress.unit.c_str(),
                 static_cast<unsigned long long>(progress.total - std::min(done, progress.total)), remaining);
    std::fflush(stderr);
    progress.printed = true;
}

void EndProgress(Progress& progress)
{
    if (progress.printed) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    progress.printed = false;
    progress.shown = false;
}
