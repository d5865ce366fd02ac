#pragma once
// Work spread over threads: the pixels and the compression of fenwarth-render.
// Nothing here decides what is computed, so the results cannot depend on the
// number of threads.
#include <cstddef>
#include <cstdint>
#include <functional>

// One for each hardware thread, at least one.
int32_t HardwareThreads();

// Runs work(i) for every i below count on `jobs` threads, each taking the next
// index not yet taken. While it waits, the calling thread calls tick (if given)
// about every kTickMs. The first exception a work item throws is thrown here
// once all threads have ended.
constexpr int32_t kTickMs = 100;
void ParallelFor(int32_t jobs, size_t count, const std::function<void(size_t)>& work,
                 const std::function<void()>& tick = {});
