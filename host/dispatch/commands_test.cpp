// The command set end to end through the dispatcher, on small spots.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "host/protocol/default_spot.h"
#include "host/dispatch/test_host.h"
#include "host/protocol/percent_range.h"

namespace Kestrune::Host {
namespace {

using testing::TestHost;

std::vector<double> topClasses(double fraction) {
    const auto weights = std::get<RangeWeights>(generate_range_from_percent(fraction));
    return {weights.begin(), weights.end()};
}

// The default river spot with narrow ranges: a tree of a few nodes that solves in milliseconds.
IPostFlopStartingParameters smallRiverSpot() {
    // Starting from the complete default spot keeps the payload valid; the tests then change
    // single fields of it. The target of 0.5 is the value that later tests compare the reached
    // exploitability with.
    IPostFlopStartingParameters p = defaultStartingParams();
    p.oopRange = topClasses(0.08);
    p.ipRange = topClasses(0.1);
    p.targetExploitability = 0.5;
    return p;
}

// The same on the turn (board without its river): the tree deals river cards.
IPostFlopStartingParameters smallTurnSpot() {
    IPostFlopStartingParameters p = smallRiverSpot();
    // The default board is 52, 40, 34, 26, 44, so dropping the last card leaves four and 44
    // becomes one that can be dealt.
    p.board.pop_back();
    return p;
}

nlohmann::json payload(const IPostFlopStartingParameters& p) { return {{"payload", toJson(p)}}; }
nlohmann::json actions(std::vector<std::uint64_t> path) { return {{"actions", path}}; }

// Returns the value the build answered, or 0 after a failure. It uses EXPECT because ASSERT can
// only return from a void function; callers therefore check for a result above 0 and stop there.
std::uint64_t build(TestHost& t, const IPostFlopStartingParameters& p) {
    const CommandResult r = t.call("build_post_flop_tree", payload(p));
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? r.value.get<std::uint64_t>() : 0;
}

TEST(Commands, AfterStartUpTheDefaultSpotAndNoTree) {
    TestHost t;  // its own evaluator, not generated yet
    const CommandResult params = t.call("get_starting_params");
    ASSERT_TRUE(params.ok);
    EXPECT_EQ(params.value, toJson(defaultStartingParams()));
    EXPECT_EQ(params.value["startingPot"], 25);
    EXPECT_EQ(params.value["effectiveStack"], 50);
    EXPECT_EQ(params.value["board"], nlohmann::json::array({52, 40, 34, 26, 44}));
    // The error comes from a session without a tree, not from a host without a session, which
    // would answer that no solver is registered.
    EXPECT_EQ(t.call("get_hands_from_node", actions({})).error, "Solver is nullptr");
    EXPECT_EQ(t.call("get_initial_solver_data").value, false);
    EXPECT_EQ(t.call("get_solver_exited").value, true);
    EXPECT_EQ(t.call("get_solver_exit_flag").value, true);
    EXPECT_EQ(t.call("get_exploitability").value, nullptr) << "nothing measured";
    EXPECT_EQ(t.call("look_up_table_generated").value, false);
    EXPECT_GT(t.call("get_total_system_memory").value.get<std::uint64_t>(), 1ull << 26);
    EXPECT_EQ(t.call("solve_post_flop").error, "No tree has been built; build one before solving");
    EXPECT_TRUE(t.sink.events().empty());
}

TEST(Commands, InvalidPayloadsAreRefusedWithTheirErrorCode) {
    TestHost t;
    IPostFlopStartingParameters bad = smallRiverSpot();
    bad.startingPot = 0;
    // The events expected from each command, in order. The estimate first announces a size and
    // then the error, while the build sends only the error pair.
    const std::pair<const char*, std::vector<std::string>> commands[] = {
        {"build_post_flop_tree", {"error_callback", "error_detail"}},
        {"estimate_post_flop_tree_size", {"post_flop_tree_size_estimated", "error_callback", "error_detail"}},
    };
    for (const auto& [command, events] : commands) {
        SCOPED_TRACE(command);
        t.sink.clear();
        const CommandResult r = t.call(command, payload(bad));
        if (std::string(command) == "build_post_flop_tree") {
            // The page shows the reason from the answer itself.
            ASSERT_FALSE(r.ok);
            EXPECT_EQ(r.error,
                      "The game tree could not be built: invalid spot payload: startingPot: must be greater than 0");
        } else {
            // The estimate answers success with size 0 for an invalid spot, so a caller learns of
            // the failure from the events.
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.value, 0);
        }
        const auto got = t.sink.events();
        ASSERT_EQ(got.size(), events.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].name, events[i]);
        const int code = std::string(command) == "build_post_flop_tree" ? 0 : 1;
        // error_callback is next to last in both lists: index 0 of two events for the build, index
        // 1 of three for the estimate. The size asserted above keeps the subtraction in range.
        EXPECT_EQ(got[got.size() - 2].payload, code);
        // The detail names what is wrong with the payload.
        EXPECT_EQ(got.back().payload["code"], code);
        const std::string message = got.back().payload["message"];
        EXPECT_NE(message.find("startingPot"), std::string::npos) << message;
    }
    EXPECT_EQ(t.reporter.messages(),
              (std::vector<std::string>{"Tree Build Error - Tree Build Error", "Tree Size Estimation Error"}));
    EXPECT_EQ(t.call("get_starting_params").value, toJson(defaultStartingParams()));
}

TEST(Commands, ABuildTheEngineFailsAnswersAnError) {
    TestHost t;  // its evaluator's table is never generated: hand strengths cannot be computed
    // The payload itself is valid, so the failure arises in the build and not in the check of the
    // spot.
    const CommandResult r = t.call("build_post_flop_tree", payload(smallRiverSpot()));
    ASSERT_FALSE(r.ok) << r.value;
    EXPECT_EQ(r.error.rfind("The game tree could not be built: ", 0), 0u) << r.error;
    const auto events = t.sink.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, 0);
    EXPECT_EQ(r.error, "The game tree could not be built: " + events[1].payload["message"].get<std::string>())
        << "the answer and the detail tell the same failure";
    EXPECT_EQ(t.call("get_initial_solver_data").value, false);
}

TEST(Commands, APayloadMemberNoSpotHasIsRefusedBeforeAnythingRuns) {
    TestHost t;
    nlohmann::json args = payload(smallRiverSpot());
    // Swapping the correct key for a misspelt one leaves a missing and an unknown member at once;
    // the test looks for the unknown one, which points at the typing slip.
    args["payload"].erase("compressedStorage");
    args["payload"]["compresedStorage"] = true;
    for (const char* command : {"build_post_flop_tree", "estimate_post_flop_tree_size"}) {
        SCOPED_TRACE(command);
        const CommandResult r = t.call(command, args);
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.error.find("compresedStorage: unknown member"), std::string::npos) << r.error;
    }
    // The refusal happens while the arguments are read, before the session is called, so not even
    // an error event is sent. A well-formed payload with a bad value, such as a pot of 0, does
    // send them.
    EXPECT_TRUE(t.sink.events().empty());
}

TEST(Commands, BuildThenQueryTheLineOfPlay) {
    // Building needs an evaluator whose table has been generated; the default TestHost has none,
    // as the failing build above shows.
    TestHost t(testing::generatedEvaluatorHandle());
    const IPostFlopStartingParameters spot = smallTurnSpot();
    const CommandResult estimate = t.call("estimate_post_flop_tree_size", payload(spot));
    ASSERT_TRUE(estimate.ok) << estimate.error;
    EXPECT_GT(estimate.value.get<std::uint64_t>(), 0u);
    EXPECT_GT(build(t, spot), 0u);
    EXPECT_EQ(t.call("get_starting_params").value, toJson(spot));
    EXPECT_EQ(t.call("get_initial_solver_data").value, true);

    const CommandResult root = t.call("get_hands_from_node", actions({}));
    ASSERT_TRUE(root.ok) << root.error;
    ASSERT_EQ(root.value.size(), 1u);
    const auto& node = root.value[0]["playerAction"];
    EXPECT_EQ(node["player"], 0);
    EXPECT_EQ(node["playerString"], "OOP");
    // 1326 is the number of two-card hands, 52 * 51 / 2; 169 counts them without regard to exact
    // suits, as 13 pairs, 78 suited and 78 offsuit.
    EXPECT_EQ(node["canonicalRange"].size(), 1326u);
    EXPECT_EQ(node["isomorphicRange"].size(), 169u);
    ASSERT_GE(node["actions"].size(), 2u);
    EXPECT_EQ(node["actions"][0]["action"], 1) << "check first";

    // Check, check: a chance node; then a river card and OOP again.
    const CommandResult line = t.call("get_hands_from_node", actions({0, 0, 2}));
    ASSERT_TRUE(line.ok) << line.error;
    // The answer holds the root and one node for each path entry, so three entries give 4. At a
    // player node an entry is an index into its actions, at a chance node a card number: the 0s
    // choose the first action and 2 is a card.
    ASSERT_EQ(line.value.size(), 4u);
    EXPECT_EQ(line.value[1]["playerAction"]["playerString"], "IP");
    EXPECT_EQ(line.value[2], (nlohmann::ordered_json{{"chance", {{"kind", 1}}}}));
    EXPECT_EQ(line.value[3]["playerAction"]["player"], 0);

    // Card 34 is one of the four cards on this turn board, so it cannot be dealt again. The
    // message counts path entries from zero, making the third one path[2].
    const CommandResult bad = t.call("get_hands_from_node", actions({0, 0, 34}));
    EXPECT_EQ(bad.error, "Node query failed: path[2]: Td is already on the board");
    EXPECT_EQ(t.call("get_hands_from_node", actions({9})).error.rfind("Node query failed: path[0]: action 9", 0), 0u);
    EXPECT_EQ(t.reporter.messages(), (std::vector<std::string>{"Get Hands From Node Error", "Get Hands From Node Error"}));
}

TEST(Commands, TwoHostsLiveSideBySideEachWithItsOwnEvents) {
    TestHost first;
    TestHost second;
    EXPECT_EQ(first.call("get_starting_params").value, second.call("get_starting_params").value);
    IPostFlopStartingParameters bad = smallRiverSpot();
    bad.board = {};
    EXPECT_FALSE(first.call("build_post_flop_tree", payload(bad)).ok);
    EXPECT_EQ(first.sink.count("error_callback"), 1u);
    EXPECT_EQ(second.sink.count("error_callback"), 0u);
}

TEST(Commands, ASolveMayBeCappedAndRunOnTheScalarKernels) {
    TestHost t(testing::generatedEvaluatorHandle());
    IPostFlopStartingParameters spot = smallRiverSpot();
    spot.targetExploitability = 0;  // only the cap ends these solves
    ASSERT_GT(build(t, spot), 0u);
    EXPECT_EQ(t.call("get_solver_iterations").value, 0);
    const CommandResult started = t.call("solve_post_flop", {{"maxIterations", 7}, {"vectorSwitch", false}});
    ASSERT_TRUE(started.ok) << started.error;
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    t.host->waitForSolveToEnd();
    EXPECT_EQ(t.call("get_solver_iterations").value, 7);
    // The cap counts iterations on the tree: a second capped solve adds up to the new cap.
    ASSERT_TRUE(t.call("solve_post_flop", {{"maxIterations", 12}}).ok);
    // The sink was not cleared, so the second end is the second event of that name. Going from 7
    // to 12 means this solve ran 5 iterations.
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 2));
    t.host->waitForSolveToEnd();
    EXPECT_EQ(t.call("get_solver_iterations").value, 12);
}

TEST(Commands, SolveToTheTargetThenContinueUntilStopped) {
    TestHost t(testing::generatedEvaluatorHandle());
    ASSERT_GT(build(t, smallRiverSpot()), 0u);
    ASSERT_TRUE(t.call("solve_post_flop").ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    const double reached = t.call("get_exploitability").value.get<double>();
    EXPECT_LT(reached, 0.5 + 0.01) << "solved to the spot's target";

    // Already at the target: the next solve runs with no target until stopped.
    t.sink.clear();
    ASSERT_TRUE(t.call("solve_post_flop").ok);
    // This second request cannot race with the end of the first solve, which has no target and
    // runs until it is stopped.
    EXPECT_EQ(t.call("solve_post_flop").error, "A solve is already running");
    // Three progress events with no end among them show that the solve went on past the target it
    // had already met.
    ASSERT_TRUE(t.sink.waitFor("solver_iteration_complete", 3)) << "still iterating";
    EXPECT_EQ(t.sink.count("solver_exited"), 0u);
    ASSERT_TRUE(t.call("stop_post_flop").ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    EXPECT_NE(t.info.str().find("Stopping PostFlop solver.\n"), std::string::npos);
}

// Every event of a solve carries the id its solve_post_flop answered; a stop with nothing running
// announces nothing, so no end can reach the page after a new solve has begun.
TEST(Commands, SolveIdsTellTheEventsOfEachSolveApart) {
    TestHost t(testing::generatedEvaluatorHandle());
    IPostFlopStartingParameters spot = smallRiverSpot();
    spot.targetExploitability = 0;
    ASSERT_GT(build(t, spot), 0u);
    std::vector<std::uint64_t> ids;
    // The cap counts all iterations on the tree, so 25 leaves 13 for the second solve; repeating
    // 12 would leave none.
    for (const std::uint64_t cap : {12, 25}) {
        t.sink.clear();
        const CommandResult started = t.call("solve_post_flop", {{"maxIterations", cap}});
        ASSERT_TRUE(started.ok) << started.error;
        ASSERT_TRUE(started.value.is_object()) << started.value;
        ids.push_back(started.value["solveId"].get<std::uint64_t>());
        ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
        t.host->waitForSolveToEnd();
        const auto events = t.sink.events();
        ASSERT_GE(events.size(), 3u) << "progress, then the end";
        for (const testing::Event& e : events) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(e.payload["solveId"], ids.back());
        }
        EXPECT_EQ(t.sink.count("solver_exited"), 1u);
        // The last event is the end, so the one before it is the final progress report, and its
        // value must agree with what the command answers now.
        EXPECT_EQ(events[events.size() - 2].payload["exploitability"], t.call("get_exploitability").value);

        t.sink.clear();
        ASSERT_TRUE(t.call("stop_post_flop").ok);
        EXPECT_TRUE(t.sink.events().empty()) << "a stop with nothing running announces nothing";
    }
    EXPECT_GT(ids[0], 0u);
    EXPECT_GT(ids[1], ids[0]);
    // The first event of a fresh tree's solve carries null, not a stand-in, for "not measured".
    ASSERT_GT(build(t, spot), 0u);
    t.sink.clear();
    ASSERT_TRUE(t.call("solve_post_flop", {{"maxIterations", 3}}).ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    t.host->waitForSolveToEnd();
    const auto events = t.sink.events();
    ASSERT_EQ(events.front().name, "solver_iteration_complete");
    // The rebuild started over with an unmeasured tree, so neither an exploitability nor an
    // estimate of the time left exists at the first event.
    EXPECT_EQ(events.front().payload["exploitability"], nullptr);
    EXPECT_EQ(events.front().payload["remainingTime"], nullptr);
}

TEST(Commands, ASolveTargetOfItsOwnIsTakenAsGiven) {
    TestHost t(testing::generatedEvaluatorHandle());
    ASSERT_GT(build(t, smallRiverSpot()), 0u);
    ASSERT_TRUE(t.call("solve_post_flop").ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    t.host->waitForSolveToEnd();
    const double reached = t.call("get_exploitability").value.get<double>();
    // Saved as the baseline: the next solve must leave this count unchanged, and the lower target
    // must raise it.
    const auto iterations = t.call("get_solver_iterations").value.get<std::uint64_t>();
    ASSERT_LT(reached, 0.5 + 0.01);

    // Reached already: unlike a solve without one, no iteration runs and the end is reported.
    t.sink.clear();
    ASSERT_TRUE(t.call("solve_post_flop", {{"target", 0.5}}).ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    t.host->waitForSolveToEnd();
    EXPECT_EQ(t.call("get_solver_iterations").value, iterations);

    // A lower one continues to it.
    t.sink.clear();
    // Halving the reached value sets a target the tree does not meet yet: after 0.4, for example,
    // the solve has to get below 0.21.
    ASSERT_TRUE(t.call("solve_post_flop", {{"target", reached / 2}}).ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    t.host->waitForSolveToEnd();
    EXPECT_GT(t.call("get_solver_iterations").value.get<std::uint64_t>(), iterations);
    EXPECT_LT(t.call("get_exploitability").value.get<double>(), reached / 2 + 0.01);
}

TEST(Commands, QueriesRunWhileASolveRuns) {
    TestHost t(testing::generatedEvaluatorHandle());
    IPostFlopStartingParameters spot = smallTurnSpot();
    spot.targetExploitability = 0;  // until stopped
    ASSERT_GT(build(t, spot), 0u);
    ASSERT_TRUE(t.call("solve_post_flop").ok);
    std::vector<std::future<CommandResult>> queries;
    for (int i = 0; i < 6; ++i) {
        // i is captured by value because the loop moves on while the tasks run. t may be captured
        // by reference: it is declared before the futures, whose destructors wait for their tasks.
        queries.push_back(std::async(std::launch::async, [&t, i] {
            return t.call("get_hands_from_node", actions(i % 2 == 0 ? std::vector<std::uint64_t>{0}
                                                                     : std::vector<std::uint64_t>{0, 0, 3}));
        }));
    }
    for (int i = 0; i < 6; ++i) {
        const CommandResult r = queries[i].get();
        ASSERT_TRUE(r.ok) << r.error;
        // Path {0} answers the root and one more node, the three-entry path answers 4; both end at
        // a player node, so the last entry has a range to count.
        EXPECT_EQ(r.value.size(), i % 2 == 0 ? 2u : 4u);
        // Every answer is a real node, never an empty stand-in.
        EXPECT_EQ(r.value.back()["playerAction"]["canonicalRange"].size(), 1326u);
    }
    // Node queries are let through during a solve, but a size estimate is refused until the solve
    // has been stopped.
    EXPECT_EQ(t.call("estimate_post_flop_tree_size", payload(spot)).error,
              "A solve is running; stop it before estimating a tree size");
    ASSERT_TRUE(t.call("stop_post_flop").ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));

    // Resume: the same tree keeps improving from where it stopped.
    t.sink.clear();
    ASSERT_TRUE(t.call("solve_post_flop").ok);
    ASSERT_TRUE(t.sink.waitFor("solver_iteration_complete", 2));
    ASSERT_TRUE(t.call("stop_post_flop").ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    EXPECT_EQ(t.call("get_solver_exited").value, true);
}

TEST(Commands, ABuildStopsARunningSolveFirst) {
    TestHost t(testing::generatedEvaluatorHandle());
    IPostFlopStartingParameters spot = smallRiverSpot();
    spot.targetExploitability = 0;
    ASSERT_GT(build(t, spot), 0u);
    ASSERT_TRUE(t.call("solve_post_flop").ok);
    // The first progress event proves the solve is under way, so the build below has something to
    // stop.
    ASSERT_TRUE(t.sink.waitFor("solver_iteration_complete", 1));
    const IPostFlopStartingParameters next = smallTurnSpot();
    EXPECT_GT(build(t, next), 0u);
    EXPECT_EQ(t.sink.count("solver_exited"), 1u) << "the solve reported its end before the build";
    EXPECT_EQ(t.call("get_starting_params").value, toJson(next));
    EXPECT_EQ(t.call("get_exploitability").value, nullptr) << "a fresh tree";
    EXPECT_TRUE(t.call("get_hands_from_node", actions({0, 0, 2})).ok);
}

TEST(Commands, CommandsRacingBuildsAreRefusedOrWaitAndLeaveTheRegistrySound) {
    TestHost t(testing::generatedEvaluatorHandle());
    const IPostFlopStartingParameters spot = smallTurnSpot();
    // Builds, solves and queries from six threads at once (queries from four, so that some wait
    // their turn behind the two that may compute at once while a build begins), in every
    // interleaving the run gives.
    const auto hammer = [&](int kind) {
        std::vector<CommandResult> answers;
        for (int i = 0; i < 8; ++i) {
            switch (kind) {
                case 0: answers.push_back(t.call("build_post_flop_tree", payload(spot))); break;
                case 1: answers.push_back(t.call("solve_post_flop")); break;
                default: answers.push_back(t.call("get_hands_from_node", actions({0}))); break;
            }
        }
        return answers;
    };
    auto builds = std::async(std::launch::async, hammer, 0);
    auto solves = std::async(std::launch::async, hammer, 1);
    std::vector<std::future<std::vector<CommandResult>>> queries;
    for (int i = 0; i < 4; ++i) queries.push_back(std::async(std::launch::async, hammer, 2));
    const std::vector<std::string> allowed = {"Solver is nullptr", "A tree build is running; wait for it to finish",
                                              "No tree has been built; build one before solving",
                                              "A tree build is already running", "A solve is already running"};
    int built = 0;
    for (auto* answers : {&builds, &solves, &queries[0], &queries[1], &queries[2], &queries[3]}) {
        for (const CommandResult& r : answers->get()) {
            if (!r.ok) {
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), r.error), allowed.end()) << r.error;
            } else if (answers == &builds) {
                EXPECT_GT(r.value.get<std::uint64_t>(), 0u);
                ++built;
            }
        }
    }
    EXPECT_GT(built, 0);
    t.call("stop_post_flop");
    t.host->waitForSolveToEnd();
    EXPECT_EQ(t.call("get_initial_solver_data").value, true);
    EXPECT_EQ(t.call("get_hands_from_node", actions({0})).value.size(), 2u);
    EXPECT_EQ(t.sink.count("error_callback"), 0u);
}

TEST(Commands, GenerateTheLookUpTableOnce) {
    TestHost t;
    EXPECT_EQ(t.call("look_up_table_generated").value, false);
    EXPECT_TRUE(t.call("generate_hand_look_up_table").ok);
    EXPECT_TRUE(t.call("generate_hand_look_up_table").ok);
    // Generation runs in the background, so the test polls every 50 ms. The deadline of five
    // minutes turns a generation that never ends into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (t.call("look_up_table_generated").value != true && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(t.call("look_up_table_generated").value, true);
    EXPECT_TRUE(t.call("generate_hand_look_up_table").ok);
    const std::string out = t.info.str();
    EXPECT_NE(out.find("Look Up Table Built!\n"), std::string::npos);
    std::size_t skipped = 0;
    // Counts the occurrences by searching on from one past the start of each match. Three requests
    // were made and one did the work, which leaves 2 skips.
    for (std::size_t at = out.find("Already Built"); at != std::string::npos; at = out.find("Already Built", at + 1)) ++skipped;
    EXPECT_EQ(skipped, 2u) << "the second request while generating and the third after it";
}

}  // namespace
}  // namespace Kestrune::Host
