// A small pool for one parallel job: a number of tasks pulled by a few threads that live only
// as long as the job. The mosaic filter splits large boxes this way.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pixveil {

// Runs tasks [0, task_count), pulled by up to `threads` workers, the calling thread being
// worker 0.
// The calling thread first runs `prelude` (work that is not split into tasks, such as an
// allocation) while the other workers already pull tasks. If the system refuses to start a
// thread, the workers already running do the rest. The first exception thrown anywhere stops
// the remaining tasks and is rethrown here once every worker has finished.
template <class Task, class Prelude>
void run_tasks(unsigned threads, size_t task_count, const Task& task, const Prelude& prelude) {
    std::atomic<size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto fail = [&] {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next.store(task_count);
    };
    auto work = [&](unsigned worker) {
        try {
            for (size_t t = next.fetch_add(1); t < task_count; t = next.fetch_add(1)) {
                task(t, worker);
            }
        } catch (...) {
            fail();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned w = 1; w < threads; ++w) {
        try {
            pool.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;  // fewer threads: same result, only slower
        }
    }
    try {
        prelude();
    } catch (...) {
        fail();
    }
    work(0);
    for (std::thread& t : pool)
        t.join();
    if (failure) std::rethrow_exception(failure);
}

template <class Task>
void run_tasks(unsigned threads, size_t task_count, const Task& task) {
    run_tasks(threads, task_count, task, [] {});
}

}  // namespace pixveil
