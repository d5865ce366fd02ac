#pragma once
// Work spread over threads: the pixels, the compression and the animation frames
// of fenwarth-render. Nothing here decides what is computed, so the results
// cannot depend on the number of threads.
#include <cstddef>
#include <cstdint>
#include <functional>

// While work runs, the calling thread calls tick (if given) about every kTickMs.
constexpr int32_t kTickMs = 100;

// One for each hardware thread, at least one.
int32_t HardwareThreads();

// Runs work(i) for every i below count on `jobs` threads, each taking the next
// index not yet taken. The first exception a work item throws is thrown here
// once all threads have ended; so is a thread that cannot be started
// (std::system_error), once those started have ended.
void ParallelFor(int32_t jobs, size_t count, const std::function<void(size_t)>& work,
                 const std::function<void()>& tick = {});

// Runs make(i) for every i below count on `jobs` threads and hands the results
// to take(i) on the calling thread, in order. make(i) starts only once take has
// had i - window, so at most `window` results exist at once and make may keep
// result i in slot i % window. Stops early, returning false, when take does;
// exceptions as for ParallelFor.
bool ParallelInOrder(int32_t jobs, size_t count, size_t window, const std::function<void(size_t)>& make,
                     const std::function<bool(size_t)>& take, const std::function<void()>& tick = {});
