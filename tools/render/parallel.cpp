#include "tools/render/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

int32_t HardwareThreads() { return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency())); }

void ParallelFor(int32_t jobs, size_t count, const std::function<void(size_t)>& work,
                 const std::function<void()>& tick)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable ended;
    size_t running = std::min(static_cast<size_t>(std::max(jobs, 1)), count);
    std::exception_ptr firstFailure;

    auto worker = [&] {
        try {
            for (size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
                work(i);
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!firstFailure) firstFailure = std::current_exception();
            failed = true;
        }
        std::lock_guard lock(mutex);
        --running;
        ended.notify_one();
    };
    std::vector<std::thread> threads;
    threads.reserve(running);
    for (size_t t = running; t > 0; --t) {
        threads.emplace_back(worker);
    }
    {
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(kTickMs), [&] { return running == 0; })) {
            if (tick) {
                lock.unlock();
                tick();
                lock.lock();
            }
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}
