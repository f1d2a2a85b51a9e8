/*
 * Runs queued jobs on a fixed set of threads. submit appends a job under the mutex and wakes one
 * worker, and the workers loop in run, taking jobs from the front. The destructor sets the stop
 * flag, wakes all workers and joins them.
 */
#include "host/dispatch/blocking_worker_pool.h"

#include <algorithm>

namespace Kestrune::Host {

BlockingWorkerPool::BlockingWorkerPool(std::size_t threads) {
    const std::size_t n = std::max<std::size_t>(threads, 1);
    m_threads.reserve(n);
    for (std::size_t i = 0; i < n; ++i) m_threads.emplace_back([this] { run(); });
}

BlockingWorkerPool::~BlockingWorkerPool() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void BlockingWorkerPool::submit(std::function<void()> job) {
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void BlockingWorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // An empty queue gets past the wait only when stopping, so jobs still queued are run
            // first.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so submit and the other workers can go on meanwhile.
        job();
    }
}

}  // namespace Kestrune::Host
