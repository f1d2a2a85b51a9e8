/*
 * Calls the engine callbacks directly, without running a solve, and checks what reaches the
 * outside: events recorded by the test host's sink and messages kept by its reporter. The cases
 * cover the throttling of progress, the event order after a failed solve, the codes and reports of
 * the other errors, and a clock that reads below zero. Each case of the error tables gets its own
 * TestHost, while the progress test keeps one host because the throttle depends on earlier
 * reports.
 */
#include "host/solvers/engine_callbacks.h"

#include <gtest/gtest.h>

#include <limits>

#include "host/solvers/test_host.h"

namespace Kestrune::Host {
namespace {

using testing::Event;
using testing::TestHost;

std::vector<std::string> names(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.name);
    return out;
}

// A report passes once the clock reaches the last event plus 1000 ms: after 1'000'000, 1'000'999
// is dropped and 1'001'000 passes. Had the final report at 1'001'010 moved the throttle, the one
// at 1'002'000 would fall 10 ms short and be dropped.
TEST(ProgressCallback, AtMostOneEventPerSecondAndTheFinalReportAlways) {
    TestHost t;
    t.clockAdvances = false;
    struct Step {
        std::int64_t clock;
        double exploitability;
        bool finished;
        std::vector<std::string> events;  // emitted by this report
    };
    const Step steps[] = {
        {1'000'000, 5.0, false, {"solver_iteration_complete"}},
        {1'000'400, 4.0, false, {}},  // 400 ms after the last event
        {1'000'999, 3.5, false, {}},
        {1'001'000, 3.0, false, {"solver_iteration_complete"}},
        {1'001'010, 2.0, true, {"solver_exited", "solver_iteration_complete"}},  // 10 ms later, final
        {1'001'020, 1.0, false, {}},  // the final report did not move the throttle's clock
        {1'002'000, 0.5, false, {"solver_iteration_complete"}},
    };
    // The sink keeps the events of all steps, so seen marks where those of the current step begin.
    std::size_t seen = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.clock);
        t.clock = s.clock;
        solver_iteration_complete_signal_callback(s.exploitability, 7.0, s.finished);
        const auto events = t.sink.events();
        const std::vector<Event> fresh(events.begin() + static_cast<std::ptrdiff_t>(seen), events.end());
        seen = events.size();
        EXPECT_EQ(names(fresh), s.events);
        // The progress event comes last in both kinds of report, so back() holds the figures; for
        // a final one, front() is solver_exited.
        if (!fresh.empty()) {
            EXPECT_EQ(fresh.back().payload, (nlohmann::ordered_json{{"exploitability", s.exploitability}, {"remainingTime", 7.0}}));
        }
        if (s.finished) {
            EXPECT_EQ(fresh.front().payload, true);
        }
    }
    EXPECT_EQ(t.host->lastCallback().load(), 1'002'000);
}

// Both causes give the same five events; they differ in the code, 5 or 4, and in the crash report,
// which running out of memory does not make.
TEST(SolveErrorCallback, OutOfMemoryEndsTheSolveInTheFixedEventOrder) {
    struct Case {
        bool outOfMemory;
        int code;
        std::vector<std::string> reports;
    };
    const Case cases[] = {{true, 5, {}}, {false, 4, {"Post Flop Solve Error - Post Flop Solve Error"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestHost t;
        solve_post_flop_error_callback(c.outOfMemory);
        const auto events = t.sink.events();
        // The first pair comes from stop_post_flop, the second from the callback's own report at
        // 100, and the error code closes the sequence. An ASSERT, because the checks below index
        // up to events[4].
        ASSERT_EQ(names(events), (std::vector<std::string>{"solver_exited", "solver_iteration_complete", "solver_exited",
                                                           "solver_iteration_complete", "error_callback"}));
        // The stop finds the solve ended and reports the last exploitability (none measured yet).
        EXPECT_EQ(events[1].payload["exploitability"], std::numeric_limits<double>::max());
        EXPECT_EQ(events[1].payload["remainingTime"], 0.0);
        EXPECT_EQ(events[3].payload["exploitability"], 100.0);
        EXPECT_EQ(events[3].payload["remainingTime"], 0.0);
        EXPECT_EQ(events[4].payload, c.code);
        EXPECT_EQ(t.reporter.messages(), c.reports);
    }
}

// Each row fires one callback through a captureless lambda, which converts to the plain function
// pointer. A failed node query emits no event, only a report.
TEST(ErrorCallbacks, EventsCodesAndReports) {
    struct Case {
        const char* name;
        void (*fire)();
        std::vector<std::string> events;
        std::vector<nlohmann::ordered_json> payloads;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"build out of memory", [] { tree_build_error_callback(true); }, {"error_callback"}, {5}, {}},
        {"build failed", [] { tree_build_error_callback(false); }, {"error_callback"}, {0},
         {"Tree Build Error - Tree Build Error"}},
        {"estimation failed", [] { tree_size_estimation_error_callback(); },
         {"post_flop_tree_size_estimated", "error_callback"}, {0, 1}, {"Tree Size Estimation Error"}},
        {"node query failed", [] { get_hands_from_node_error_callback(); }, {}, {}, {"Get Hands From Node Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost t;
        c.fire();
        const auto events = t.sink.events();
        EXPECT_EQ(names(events), c.events);
        // Bounded by the shorter list, so a wrong number of events fails the check above instead
        // of reading past the end.
        for (std::size_t i = 0; i < std::min(events.size(), c.payloads.size()); ++i) EXPECT_EQ(events[i].payload, c.payloads[i]);
        EXPECT_EQ(t.reporter.messages(), c.reports);
        if (!c.reports.empty()) {
            EXPECT_EQ(t.reporter.lastSpot()["startingPot"], 25) << "the current spot goes with it";
        }
    }
    // The node query row set a thread-local flag that outlives its TestHost; taking it here keeps
    // it from later tests on this thread.
    takeNodeQueryFailure();
}

// The report must not be final: the callback returns from a final one before it reads the clock
// for the throttle.
TEST(ProgressCallbackDeathTest, AClockBeforeTheEpochStopsTheProcess) {
    // This style runs the test binary afresh for the child process instead of continuing from a
    // bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestHost t;
            t.clockAdvances = false;
            t.clock = -1;
            solver_iteration_complete_signal_callback(1.0, 1.0, false);
        },
        "Kestrune host: Time went backwards");
}

}  // namespace
}  // namespace Kestrune::Host
