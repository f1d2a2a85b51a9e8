/*
 * Feeds events straight into a SolveWatcher and checks what comes out the other side. The first
 * test races detach against a second thread that keeps emitting; the others emit and read on one
 * thread, so their results depend on no timing beyond short waits that are meant to run out.
 */
#include "shell/cli/solve_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace Kestrune::Cli {
namespace {

const nlohmann::ordered_json kProgress = {{"solveId", 1}, {"exploitability", 1.5}, {"remainingTime", 3.0}};

// The solve thread keeps reporting while the main thread detaches and lets the reporter go: no
// report may reach it once detach has returned.
TEST(SolveWatcher, NoProgressReachesTheReporterAfterDetach) {
    // The overlap depends on scheduling, so one round could miss it; each round starts with a
    // fresh watcher and counters.
    for (int round = 0; round < 20; ++round) {
        SolveWatcher watcher;
        std::atomic<bool> detached{false};
        std::atomic<int> late{0};
        std::atomic<int> reports{0};
        watcher.attach([&](std::optional<double> exploitability, std::optional<double> remaining) {
            EXPECT_EQ(exploitability, 1.5);
            EXPECT_EQ(remaining, 3.0);
            ++reports;
            // Stand in for the work of a report, so that detach often arrives meanwhile.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            // The flag is set only after detach returns, so a report that sees it here has
            // outlived detach.
            if (detached.load()) ++late;
        });
        std::atomic<bool> stop{false};
        std::thread solve([&] {
            while (!stop.load()) watcher.emit(Host::kSolverIterationCompleteEvent, kProgress);
        });
        while (reports.load() == 0) std::this_thread::yield();
        // At least one report has run and the thread is still emitting, so detach competes with
        // live calls for the lock.
        watcher.detach();
        detached = true;
        // Leaves the thread time to emit after detach, so a report that starts late is counted
        // too.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
        // Joining first makes the count final and keeps the thread from using locals that are
        // about to go.
        solve.join();
        EXPECT_EQ(late.load(), 0) << "round " << round;
    }
}

TEST(SolveWatcher, TheEndAndTheReasonOfAFailure) {
    constexpr std::chrono::milliseconds kNoWait{1};
    SolveWatcher watcher;
    EXPECT_FALSE(watcher.waitForEnd(3, kNoWait));
    watcher.emit(Host::kErrorCallbackEvent, 4);
    // This event carries id 3 and so ends the wait; the code 4 before it did not.
    watcher.emit(Host::kErrorDetailEvent, Host::errorDetailJson(Host::ErrorCode::SOLVE, "Root node is nullptr", 3));
    EXPECT_TRUE(watcher.waitForEnd(3, kNoWait));
    EXPECT_EQ(watcher.errorCode(), 4);
    EXPECT_EQ(watcher.errorMessage(), "Root node is nullptr");

    watcher.resetSolve();
    EXPECT_FALSE(watcher.waitForEnd(3, kNoWait));
    EXPECT_EQ(watcher.errorCode(), std::nullopt);
    // The end of another solve is not this one's.
    watcher.emit(Host::kSolverExitedEvent, Host::solverExitedJson(3, 0.5));
    // The set of ended ids holds only 3 here, so waiting for 4 runs into the timeout.
    EXPECT_FALSE(watcher.waitForEnd(4, kNoWait));
    watcher.emit(Host::kSolverExitedEvent, Host::solverExitedJson(4, std::nullopt));
    EXPECT_TRUE(watcher.waitForEnd(4, kNoWait));
    EXPECT_EQ(watcher.errorCode(), std::nullopt);
    EXPECT_EQ(watcher.errorMessage(), "");
}

TEST(SolveWatcher, FiguresNotKnownYetReachTheReporterAsEmpty) {
    SolveWatcher watcher;
    std::vector<std::pair<std::optional<double>, std::optional<double>>> seen;
    // The vector needs no lock of its own, because emit calls back on the thread that called it.
    watcher.attach([&](std::optional<double> e, std::optional<double> r) { seen.emplace_back(e, r); });
    watcher.emit(Host::kSolverIterationCompleteEvent, Host::solverIterationCompleteJson(1, std::nullopt, std::nullopt));
    watcher.emit(Host::kSolverIterationCompleteEvent, Host::solverIterationCompleteJson(1, 2.5, std::nullopt));
    watcher.emit(Host::kSolverIterationCompleteEvent, Host::solverIterationCompleteJson(1, 1.5, 4.0));
    watcher.detach();
    using Seen = std::pair<std::optional<double>, std::optional<double>>;
    EXPECT_EQ(seen, (std::vector<Seen>{{std::nullopt, std::nullopt}, {2.5, std::nullopt}, {1.5, 4.0}}));
}

}  // namespace
}  // namespace Kestrune::Cli
