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
// to take(i) on the calling thread, in order. make(i) returns the bytes its
// result holds, counted until take has had it; the next make starts only while
// the results waiting hold fewer than heldBytes, or when it is the one take
// waits for, so a slow result never stops the threads behind it while memory
// allows. make keeps result i where take finds it (slot i of the caller's own).
// Stops early, returning false, when take does; exceptions as for ParallelFor.
bool ParallelInOrder(int32_t jobs, size_t count, size_t heldBytes, const std::function<size_t(size_t)>& make,
                     const std::function<bool(size_t)>& take, const std::function<void()>& tick = {});
