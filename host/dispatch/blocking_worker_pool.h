// A fixed pool of threads for jobs that block for long (tree builds, estimations, node queries),
// so that they never hold up the thread that dispatches commands.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Kestrune::Host {

class BlockingWorkerPool {
public:
    // threads >= 1 (0 counts as 1).
    explicit BlockingWorkerPool(std::size_t threads);
    // Runs every job already submitted, then joins the threads.
    ~BlockingWorkerPool();
    BlockingWorkerPool(const BlockingWorkerPool&) = delete;
    BlockingWorkerPool& operator=(const BlockingWorkerPool&) = delete;

    // Queues job; jobs start in submission order on the first free thread. job must not throw.
    // Thread-safe.
    void submit(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace Kestrune::Host
