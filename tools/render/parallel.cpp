/*
 * Runs indexed work on a crew of threads while the calling thread waits, ticks and, in the ordered
 * form, consumes the results. Both forms start their threads with StartCrew, wait in WaitTicking
 * and finish in EndCrew, which joins before it rethrows. The threads use the crew and the body on
 * the caller's stack, so they must be joined before either form returns.
 */
#include "tools/render/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the threads of one call share, under its mutex.
struct Crew {
    std::mutex mutex;
    std::condition_variable changed;
    bool halted = false;  // by a failure, or by the caller
    std::exception_ptr firstFailure;
    size_t running = 0;
};

// Call it only from a catch handler and without the mutex held: it stores the exception being
// handled, and later ones are dropped.
void Fail(Crew& crew)
{
    std::lock_guard lock(crew.mutex);
    if (!crew.firstFailure) crew.firstFailure = std::current_exception();
    crew.halted = true;
    crew.changed.notify_all();
}

// Starts `count` threads on body, each counted in crew.running until it ends.
// A thread that cannot be started halts the crew and counts as a failure.
void StartCrew(Crew& crew, size_t count, const std::function<void()>& body, std::vector<std::thread>& threads)
{
    auto member = [&crew, &body] {
        try {
            body();
        } catch (...) {
            Fail(crew);
        }
        std::lock_guard lock(crew.mutex);
        --crew.running;
        crew.changed.notify_all();
    };
    threads.reserve(count);
    for (size_t t = 0; t < count; ++t) {
        {
            // Counted before the thread exists, because it may end and subtract itself before
            // emplace_back returns.
            std::lock_guard lock(crew.mutex);
            ++crew.running;
        }
        try {
            threads.emplace_back(member);
        } catch (...) {
            {
                std::lock_guard lock(crew.mutex);
                --crew.running;
            }
            Fail(crew);
            return;
        }
    }
}

// Waits until done() holds, calling tick about every kTickMs; under the lock.
template <typename Done>
void WaitTicking(Crew& crew, std::unique_lock<std::mutex>& lock, const std::function<void()>& tick, Done&& done)
{
    // The lock is released around tick so that the threads can go on; done is tested again
    // afterwards, so a change notified meanwhile is not missed.
    while (!crew.changed.wait_for(lock, std::chrono::milliseconds(kTickMs), done)) {
        if (tick) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
}

// Halts the crew, waits for every thread and throws the first failure.
void EndCrew(Crew& crew, std::vector<std::thread>& threads)
{
    {
        std::lock_guard lock(crew.mutex);
        crew.halted = true;
        crew.changed.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
    if (crew.firstFailure) std::rethrow_exception(crew.firstFailure);
}

}  // namespace

int32_t HardwareThreads() { return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency())); }

void ParallelFor(int32_t jobs, size_t count, const std::function<void(size_t)>& work,
                 const std::function<void()>& tick)
{
    Crew crew;
    std::atomic<size_t> next{0};
    std::atomic<bool> halted{false};
    const std::function<void()> body = [&] {
        for (size_t i; !halted.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
            try {
                work(i);
            } catch (...) {
                halted = true;
                throw;
            }
        }
    };
    std::vector<std::thread> threads;
    StartCrew(crew, std::min(static_cast<size_t>(std::max(jobs, 1)), count), body, threads);
    {
        std::unique_lock lock(crew.mutex);
        // A thread that failed to start has set only crew.halted; the threads already running look
        // at the atomic flag.
        if (crew.halted) halted = true;
        WaitTicking(crew, lock, tick, [&] { return crew.running == 0; });
    }
    EndCrew(crew, threads);
}

bool ParallelInOrder(int32_t jobs, size_t count, size_t heldBytes, const std::function<size_t(size_t)>& make,
                     const std::function<bool(size_t)>& take, const std::function<void()>& tick)
{
    Crew crew;
    size_t next = 0;   // the next index to make
    size_t taken = 0;  // indices below it were taken
    size_t held = 0;   // bytes of the results made and not yet taken
    std::vector<char> made(count, 0);
    std::vector<size_t> bytes(count, 0);
    const std::function<void()> body = [&] {
        std::unique_lock lock(crew.mutex);
        for (;;) {
            // Results still being made are not counted, so held can pass heldBytes. With a limit
            // of 64 and index 0 slow, results 1 to 7 of 10 bytes each hold 70 and no new make
            // starts; once 0 and 1 are taken, held is 60 and making resumes. When next equals
            // taken nothing is held, so work goes on even with a limit of 0.
            crew.changed.wait(lock, [&] { return crew.halted || next >= count || held < heldBytes || next == taken; });
            if (crew.halted || next >= count) return;
            const size_t i = next++;
            lock.unlock();
            const size_t size = make(i);
            lock.lock();
            made[i] = 1;
            bytes[i] = size;
            held += size;
            crew.changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    StartCrew(crew, std::min(static_cast<size_t>(std::max(jobs, 1)), count), body, threads);
    bool completed = true;
    try {
        for (size_t i = 0; i < count && completed; ++i) {
            {
                std::unique_lock lock(crew.mutex);
                WaitTicking(crew, lock, tick, [&] { return crew.halted || made[i]; });
                if (crew.halted) break;
            }
            completed = take(i);
            std::lock_guard lock(crew.mutex);
            held -= bytes[i];
            taken = i + 1;
            crew.changed.notify_all();
        }
    } catch (...) {
        // An exception from take or tick is stored instead of leaving at once, since destroying a
        // thread not yet joined would terminate the program.
        Fail(crew);
    }
    {
        std::lock_guard lock(crew.mutex);
        // Leaving the loop on a halt keeps completed true, so it is corrected here, before EndCrew
        // sets halted in every case.
        completed = completed && !crew.halted;
    }
    EndCrew(crew, threads);
    return completed;
}
