/*
 * Exercises the background generation entry points through a callback that stores its code in a
 * log shared with the test thread. Each test resets that log, starts a generation and, where a
 * callback is due, waits for the code before it looks at the evaluator or deletes it. That order
 * matters because the worker is detached and cannot be joined.
 */
#include "engine/api/evaluator_c.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune {
namespace {

// The callback is a plain function: it records the code in the log its user pointer names.
struct CallbackLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<int32_t> code;
    // Atomic because the tests read it without taking the mutex.
    std::atomic<int> calls{0};
};
CallbackLog g_log;

void recordCode(void* user, int32_t code) {
    auto& log = *static_cast<CallbackLog*>(user);
    std::lock_guard lock(log.mutex);
    // Set under the mutex, so a waiter cannot miss the change between testing its predicate and
    // going to sleep.
    log.code = code;
    ++log.calls;
    log.changed.notify_all();
}

// Empty if no code arrives within limit; a limit of zero only looks at what is already there.
std::optional<int32_t> waitForCode(std::chrono::seconds limit) {
    std::unique_lock lock(g_log.mutex);
    g_log.changed.wait_for(lock, limit, [] { return g_log.code.has_value(); });
    return g_log.code;
}

void resetLog() {
    std::lock_guard lock(g_log.mutex);
    g_log.code.reset();
    g_log.calls = 0;
}

TEST(EvaluatorEntryPoints, GeneratesInTheBackgroundAndReportsSuccess) {
    resetLog();
    void* handle = newTwoPlusTwo_C();
    ASSERT_NE(handle, nullptr);
    ::testing::internal::CaptureStdout();
    generateTableMultiThreaded(handle, recordCode, &g_log);
    const auto code = waitForCode(std::chrono::seconds(600));
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(g_log.calls.load(), 1);
    const auto& evaluator = dynamic_cast<const TwoPlusTwoAdapter&>(*handEvaluatorFromHandle(handle));
    EXPECT_TRUE(evaluator.tableGenerated());
    deleteTwoPlusTwo_C(handle);
}

TEST(EvaluatorEntryPoints, NoHardwareThreadsIsReportedAsFailure) {
    resetLog();
    void* handle = newTwoPlusTwo_C();
    ASSERT_NE(handle, nullptr);
    ::testing::internal::CaptureStderr();
    // The count of 0 goes straight to the adapter, past the minimum of 1 that the public entry
    // point applies. The adapter's exception is caught on the worker and comes back as code 1.
    detail::startTableGeneration(handle, recordCode, &g_log, 0);
    const auto code = waitForCode(std::chrono::seconds(60));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    EXPECT_NE(printed.find("Thread count must be above 0."), std::string::npos) << printed;
    deleteTwoPlusTwo_C(handle);
}

TEST(EvaluatorEntryPoints, NullArgumentsDoNothing) {
    resetLog();
    generateTableMultiThreaded(nullptr, recordCode, &g_log);
    deleteTwoPlusTwo_C(nullptr);
    // No waiting is needed: a null handle returns before any thread starts, so no callback can
    // come later.
    EXPECT_FALSE(waitForCode(std::chrono::seconds(0)).has_value());
    EXPECT_EQ(g_log.calls.load(), 0);
}

}  // namespace
}  // namespace Kestrune
