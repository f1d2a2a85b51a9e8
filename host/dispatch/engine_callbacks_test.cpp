// The callbacks a session hands to its engine, driven as the engine would drive them.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "engine/api/solve_c.h"
#include "host/dispatch/test_host.h"

namespace Kestrune::Host {
namespace {

using testing::Event;
using testing::TestHost;

std::vector<std::string> names(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.name);
    return out;
}

// A report as the engine hands it over: figures given are measured or estimated, the others not.
SolveProgress_C report(std::optional<double> exploitability, std::optional<double> remaining, bool finished) {
    // A missing figure travels as 0 with its flag false, so no exploitability and 7.0 remaining
    // become {0, false, 7.0, true, ...}. A reader has to test the flag, because the 0 alone looks
    // like a measurement.
    return {exploitability.value_or(0), exploitability.has_value(), remaining.value_or(0), remaining.has_value(),
            finished};
}

void progress(Session* session, std::optional<double> exploitability, std::optional<double> remaining, bool finished) {
    const SolveProgress_C r = report(exploitability, remaining, finished);
    Session::onSolveProgress(session, &r);
}

// Marks the session as solving under a new id, as solve_post_flop does before the engine starts,
// and answers the id.
std::uint64_t claimSolve(TestHost& t) {
    std::uint64_t id = 0;
    // The id is drawn from the host's environment and stored in the activity. The tests pass only
    // the session to the callbacks, yet expect this id in the payloads.
    t.host->lastSession()->withEntry([&](Solver&, SolverActivity& a) {
        a.solving = true;
        a.solveId = id = t.host->environment().nextSolveId();
    });
    return id;
}

TEST(ProgressCallback, AtMostOneEventPerSecondAndTheFinalReportAlways) {
    TestHost t;
    // A TestHost clock moves on 1000 ms at each reading unless held, which would let every report
    // through the throttle.
    t.clockAdvances = false;
    struct Step {
        std::int64_t clock;
        double exploitability;
        bool finished;
        std::vector<std::string> events;  // emitted by this report
    };
    // An event passes once a full second has gone by: 1'000'999 is 999 ms after the first event
    // and stays silent, 1'001'000 is exactly 1000 ms after it and is emitted. The last step is
    // 1000 ms after 1'001'000 but only 990 ms after the final report, so it shows which of the two
    // the throttle counts from.
    const Step steps[] = {
        {1'000'000, 5.0, false, {"solver_iteration_complete"}},
        {1'000'400, 4.0, false, {}},  // 400 ms after the last event
        {1'000'999, 3.5, false, {}},
        {1'001'000, 3.0, false, {"solver_iteration_complete"}},
        {1'001'010, 2.0, true, {"solver_exited", "solver_iteration_complete"}},  // 10 ms later, final
        {1'001'020, 1.0, false, {}},  // the final report did not move the throttle's clock
        {1'002'000, 0.5, false, {"solver_iteration_complete"}},
    };
    std::size_t seen = 0;
    std::uint64_t id = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.clock);
        t.clock = s.clock;
        // Runs at the first step and again once a final report has cleared id. The report at
        // 1'001'020 thus belongs to a new solve and is still held back: the throttle's clock sits
        // in the environment and carries over from one solve to the next.
        if (id == 0) id = claimSolve(t);
        progress(t.host->lastSession(), s.exploitability, 7.0, s.finished);
        const auto events = t.sink.events();
        // events() copies the whole log, so the part past seen is what this report added.
        const std::vector<Event> fresh(events.begin() + static_cast<std::ptrdiff_t>(seen), events.end());
        seen = events.size();
        EXPECT_EQ(names(fresh), s.events);
        if (!fresh.empty()) {
            EXPECT_EQ(fresh.back().payload,
                      (nlohmann::ordered_json{
                          {"solveId", id}, {"exploitability", s.exploitability}, {"remainingTime", 7.0}}));
        }
        if (s.finished) {
            EXPECT_EQ(fresh.front().payload,
                      (nlohmann::ordered_json{{"solveId", id}, {"exploitability", s.exploitability}}));
            id = 0;  // the next report belongs to another solve
        }
    }
    progress(t.host->lastSession(), 0.5, 7.0, true);  // ends the second solve
    EXPECT_EQ(t.host->environment().lastCallback().load(), 1'002'000);
}

// The clock is left to advance here, so the second unfinished report is not throttled and all
// three reach the sink.
TEST(ProgressCallback, FiguresNotMeasuredOrEstimatedYetAreNull) {
    TestHost t;
    const std::uint64_t id = claimSolve(t);
    progress(t.host->lastSession(), std::nullopt, std::nullopt, false);
    progress(t.host->lastSession(), 4.5, std::nullopt, false);
    progress(t.host->lastSession(), std::nullopt, std::nullopt, true);
    const auto events = t.sink.events();
    ASSERT_EQ(names(events), (std::vector<std::string>{"solver_iteration_complete", "solver_iteration_complete",
                                                       "solver_exited", "solver_iteration_complete"}));
    using J = nlohmann::ordered_json;
    EXPECT_EQ(events[0].payload.dump(),
              J({{"solveId", id}, {"exploitability", nullptr}, {"remainingTime", nullptr}}).dump());
    EXPECT_EQ(events[1].payload.dump(),
              J({{"solveId", id}, {"exploitability", 4.5}, {"remainingTime", nullptr}}).dump());
    EXPECT_EQ(events[2].payload.dump(), J({{"solveId", id}, {"exploitability", nullptr}}).dump());
}

// A failure sends the same two events as a normal finish, then the error code and its detail.
// Running out of memory gives code 5 and no crash report; the other failure gives code 4 and one
// report.
TEST(SolveErrorCallback, AFailedSolveEndsOnceWithItsIdInTheFixedEventOrder) {
    struct Case {
        bool outOfMemory;
        int code;
        std::vector<std::string> reports;
    };
    const Case cases[] = {{true, 5, {}}, {false, 4, {"Post Flop Solve Error - Post Flop Solve Error"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestHost t;
        const std::uint64_t id = claimSolve(t);
        Session::onSolveError(t.host->lastSession(), c.outOfMemory, "what went wrong");
        const auto events = t.sink.events();
        ASSERT_EQ(names(events), (std::vector<std::string>{"solver_exited", "solver_iteration_complete",
                                                           "error_callback", "error_detail"}));
        // Nothing was measured on the tree: no figure stands in for one.
        EXPECT_EQ(events[0].payload, (nlohmann::ordered_json{{"solveId", id}, {"exploitability", nullptr}}));
        EXPECT_EQ(events[1].payload,
                  (nlohmann::ordered_json{{"solveId", id}, {"exploitability", nullptr}, {"remainingTime", nullptr}}));
        // error_callback carries the bare code; error_detail repeats it in an object with the
        // message and the solve's id.
        EXPECT_EQ(events[2].payload, c.code);
        EXPECT_EQ(events[3].payload,
                  (nlohmann::ordered_json{{"code", c.code}, {"message", "what went wrong"}, {"solveId", id}}));
        EXPECT_EQ(t.reporter.messages(), c.reports);
    }
}

// No solve is claimed in these cases, and error_detail is expected without a solveId member.
TEST(ErrorCallbacks, EventsCodesAndReports) {
    struct Case {
        const char* name;
        void (*fire)(Session*);
        std::vector<std::string> events;
        std::vector<nlohmann::ordered_json> payloads;
        std::vector<std::string> reports;
    };
    using Detail = nlohmann::ordered_json;
    // A failed estimation sends post_flop_tree_size_estimated with 0 ahead of its error code 1, so
    // its payloads start 0, 1 before the detail object.
    const Case cases[] = {
        {"build out of memory",
         [](Session* s) { Session::onBuildError(s, true, "m"); },
         {"error_callback", "error_detail"},
         {5, Detail{{"code", 5}, {"message", "m"}}},
         {}},
        {"build failed",
         [](Session* s) { Session::onBuildError(s, false, "m"); },
         {"error_callback", "error_detail"},
         {0, Detail{{"code", 0}, {"message", "m"}}},
         {"Tree Build Error - Tree Build Error"}},
        {"estimation failed",
         [](Session* s) { Session::onEstimationError(s, "m"); },
         {"post_flop_tree_size_estimated", "error_callback", "error_detail"},
         {0, 1, Detail{{"code", 1}, {"message", "m"}}},
         {"Tree Size Estimation Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost t;
        c.fire(t.host->lastSession());
        const auto events = t.sink.events();
        EXPECT_EQ(names(events), c.events);
        // Stops at the shorter list, so a missing event shows up as a failed name check above and
        // not as a read past the end.
        for (std::size_t i = 0; i < std::min(events.size(), c.payloads.size()); ++i) EXPECT_EQ(events[i].payload, c.payloads[i]);
        EXPECT_EQ(t.reporter.messages(), c.reports);
        if (!c.reports.empty()) {
            EXPECT_EQ(t.reporter.lastSpot()["startingPot"], 25) << "the current spot goes with it";
        }
    }
}

TEST(ProgressCallbackDeathTest, AClockBeforeTheEpochStopsTheProcess) {
    // In this style the child process runs the test binary again up to the death statement instead
    // of continuing from a fork, which matters when threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's standard error, so the message has to arrive
    // there and not only in the errors stream that TestHost records.
    EXPECT_DEATH(
        {
            TestHost t;
            t.clockAdvances = false;
            t.clock = -1;
            progress(t.host->lastSession(), 1.0, 1.0, false);
        },
        "Kestrune host: Time went backwards");
}

// A sink whose listener has gone away: every event is refused.
class ClosedSink final : public EventSink {
public:
    bool emit(std::string_view, const nlohmann::ordered_json&) override { return false; }
};

TEST(UndeliverableEvents, AreDroppedCountedAndLoggedOnceNeverFatal) {
    // The sink, streams and reporter are declared before the host that borrows them, so they are
    // destroyed after it.
    ClosedSink closed;
    std::ostringstream errors;
    HostServices services;
    services.events = &closed;
    testing::RecordingReporter reporter;
    services.reporter = &reporter;
    std::ostringstream info;
    services.info = &info;
    services.errors = &errors;
    Host host(std::move(services));
    Session& session = *host.lastSession();
    // This host runs on the system clock, and the three calls can fall within one second. Finished
    // reports are used because the throttle does not hold them back.
    for (int i = 0; i < 3; ++i) progress(&session, 1.0, 0.0, /*finished=*/true);
    Session::onBuildError(&session, false, "m");
    // Three finished reports of two events each, then the error code and its detail.
    EXPECT_EQ(host.droppedEvents(), 8u);
    const std::string lines = errors.str();
    for (const char* name : {"solver_exited", "solver_iteration_complete", "error_callback", "error_detail"}) {
        const std::string line = std::string("the event \"") + name + "\" could not be delivered";
        const std::size_t first = lines.find(line);
        EXPECT_NE(first, std::string::npos) << lines;
        // When first is npos, first + 1 wraps to 0 and the search finds nothing again, so a
        // missing line gives one failure, not two.
        EXPECT_EQ(lines.find(line, first + 1), std::string::npos) << "logged more than once: " << lines;
    }
}

}  // namespace
}  // namespace Kestrune::Host
