/*
 * Checks what ProgressIndicator writes to a string stream when it is shown, when it ends before
 * its delay, and when it is disabled. The text is read after the inner block, once the destructor
 * has joined the thread.
 */
#include "shell/cli/progress_indicator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace Kestrune::Cli {
namespace {

using namespace std::chrono_literals;

TEST(ProgressIndicator, ALongOperationShowsElapsedSecondsThenErasesTheLine) {
    std::ostringstream out;
    {
        const ProgressIndicator progress("estimating", out, /*enabled=*/true, 0ms);
        std::this_thread::sleep_for(500ms);  // ample time for the indicator thread to start
    }
    const std::string text = out.str();
    // rfind from position 0 can match only at the start, so this tests the prefix; later redraws
    // may follow.
    EXPECT_EQ(text.rfind("\restimating... 0 s\033[K", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

TEST(ProgressIndicator, AQuickOperationShowsNothing) {
    std::ostringstream out;
    { const ProgressIndicator progress("estimating", out, true, 10s); }
    // The destructor wakes the waiting thread, so the ten seconds never pass.
    EXPECT_EQ(out.str(), "");
}

TEST(ProgressIndicator, ADisabledIndicatorShowsNothing) {
    std::ostringstream out;
    {
        const ProgressIndicator progress("estimating", out, false, 0ms);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace Kestrune::Cli
