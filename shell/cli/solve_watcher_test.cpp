#include "shell/cli/solve_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Kestrune::Cli {
namespace {

const nlohmann::ordered_json kProgress = {{"exploitability", 1.5}, {"remainingTime", 3.0}};

// The solve thread keeps reporting while the main thread detaches and lets the reporter go: no
// report may reach it once detach has returned.
TEST(SolveWatcher, NoProgressReachesTheReporterAfterDetach) {
    for (int round = 0; round < 20; ++round) {
        SolveWatcher watcher;
        std::atomic<bool> detached{false};
        std::atomic<int> late{0};
        std::atomic<int> reports{0};
        watcher.attach([&](double exploitability, double remaining) {
            EXPECT_EQ(exploitability, 1.5);
            EXPECT_EQ(remaining, 3.0);
            ++reports;
            // Stand in for the work of a report, so that detach often arrives meanwhile.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (detached.load()) ++late;
        });
        std::atomic<bool> stop{false};
        std::thread solve([&] {
            while (!stop.load()) watcher.emit(Host::kSolverIterationCompleteEvent, kProgress);
        });
        while (reports.load() == 0) std::this_thread::yield();
        watcher.detach();
        detached = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
        solve.join();
        EXPECT_EQ(late.load(), 0) << "round " << round;
    }
}

TEST(SolveWatcher, TheEndAndTheReasonOfAFailure) {
    SolveWatcher watcher;
    EXPECT_FALSE(watcher.waitForEnd(std::chrono::milliseconds(1)));
    watcher.emit(Host::kErrorCallbackEvent, 4);
    watcher.emit(Host::kErrorDetailEvent, Host::errorDetailJson(Host::ErrorCode::SOLVE, "Root node is nullptr"));
    EXPECT_TRUE(watcher.waitForEnd(std::chrono::milliseconds(1)));
    EXPECT_EQ(watcher.errorCode(), 4);
    EXPECT_EQ(watcher.errorMessage(), "Root node is nullptr");

    watcher.resetSolve();
    EXPECT_FALSE(watcher.waitForEnd(std::chrono::milliseconds(1)));
    EXPECT_EQ(watcher.errorCode(), std::nullopt);
    watcher.emit(Host::kSolverExitedEvent, true);
    EXPECT_TRUE(watcher.waitForEnd(std::chrono::milliseconds(1)));
    EXPECT_EQ(watcher.errorCode(), std::nullopt);
    EXPECT_EQ(watcher.errorMessage(), "");
}

}  // namespace
}  // namespace Kestrune::Cli
