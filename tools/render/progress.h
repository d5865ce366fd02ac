#pragma once
// The progress line of long work on stderr: what is done, what remains and
// about how long that takes. Shown only on a terminal and never with --quiet.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

struct Progress {
    bool shown = false;
    std::string stage;  // "drawing", "writing"
    std::string unit;   // "rows", "frames"
    uint64_t total = 0;
    std::atomic<uint64_t> done{0};  // advanced by any thread
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastShown;
    bool printed = false;
};

// shown: stderr is a terminal and --quiet was not given.
bool ProgressWanted(bool quiet);
void StartProgress(Progress& progress, bool shown, const std::string& stage, const std::string& unit, uint64_t total);
// Rewrites the line; from the thread that owns stderr.
void ShowProgress(Progress& progress);
// Clears the line, so that a message or the prompt follows on a clean one.
void EndProgress(Progress& progress);
