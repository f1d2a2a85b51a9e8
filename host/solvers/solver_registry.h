// The solver registry: the host's engine objects, each with the spot it was last built from.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "host/solvers/starting_params.h"

namespace Kestrune {
class PostFlopGTOSolver;
}

namespace Kestrune::Host {

// One registry entry.
struct Solver {
    IPostFlopStartingParameters startingParams;  // the last successful build's payload (the default spot until then)
    PostFlopGTOSolver* engine = nullptr;         // owned by the entry
    bool treeBuilt = false;                      // a tree built from startingParams may be queried
};

// What is running on an entry's engine. The engine builds, estimates and solves one at a time and
// answers queries only while no build runs; the registry keeps this record beside the entry so
// that a command that would overlap waits or is refused, while the mutex is never held across an
// engine call.
struct SolverActivity {
    bool building = false;
    bool solving = false;        // from the solve's start until its thread has exited
    bool finishing = false;      // the solve has reported its end; its thread is on its way out
    bool stopRequested = false;  // a stop was asked of the current solve
    int estimations = 0;
    int queries = 0;
};

// A list of entries behind one mutex. Commands work on the last entry; start-up appends the only
// one. Thread-safe.
class SolverRegistry {
public:
    void append(Solver solver) {
        const std::lock_guard lock(m_mutex);
        m_entries.push_back({std::move(solver), {}});
    }

    // Calls f(Solver&, SolverActivity&) on the last (first) entry with the mutex held, then wakes
    // every waiter. f must not call the engine. False, without calling f, when there is no entry.
    template <typename F>
    bool withLast(F&& f) {
        return with(/*last=*/true, f);
    }
    template <typename F>
    bool withFirst(F&& f) {
        return with(/*last=*/false, f);
    }

    // Blocks, with the mutex released meanwhile, until pred(const Solver&, const SolverActivity&)
    // holds for the last entry (or there is none).
    template <typename P>
    void waitForLast(P&& pred) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entries.empty() || pred(m_entries.back().solver, m_entries.back().activity); });
    }

    // As waitForLast, but gives up after timeout; answers whether pred holds (or there is no entry).
    template <typename P, typename Rep, typename Period>
    bool waitForLastFor(P&& pred, std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            return m_entries.empty() || pred(m_entries.back().solver, m_entries.back().activity);
        });
    }

    // Every entry's engine, for the owner's shutdown.
    std::vector<PostFlopGTOSolver*> engines() const {
        const std::lock_guard lock(m_mutex);
        std::vector<PostFlopGTOSolver*> out;
        for (const Entry& e : m_entries) out.push_back(e.solver.engine);
        return out;
    }

private:
    struct Entry {
        Solver solver;
        SolverActivity activity;
    };

    // Notifies with the mutex held: a waiter that wakes may go on to destroy the registry.
    template <typename F>
    bool with(bool last, F& f) {
        const std::lock_guard lock(m_mutex);
        if (m_entries.empty()) return false;
        Entry& e = last ? m_entries.back() : m_entries.front();
        f(e.solver, e.activity);
        m_changed.notify_all();
        return true;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

}  // namespace Kestrune::Host
