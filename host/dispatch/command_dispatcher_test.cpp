#include "host/dispatch/command_dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

#include "host/protocol/default_spot.h"
#include "host/dispatch/test_host.h"

namespace Kestrune::Host {
namespace {

using testing::TestHost;

TEST(CommandDispatcher, TheInterfacesCommandsThenTheToolsAndTheThreadEachRunsOn) {
    const std::vector<std::string_view> workers = {"build_post_flop_tree", "estimate_post_flop_tree_size",
                                                   "get_hands_from_node",  "save_solution",
                                                   "open_solution",        "reset_solver_state",
                                                   "open_report"};
    const std::vector<std::string_view> names = CommandDispatcher::commandNames();
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names[0], "build_post_flop_tree");
    EXPECT_EQ(names[14], "get_total_system_memory");
    EXPECT_EQ(names[15], "get_solver_iterations");
    EXPECT_EQ(names[16], "save_solution");
    EXPECT_EQ(names[17], "open_solution");
    EXPECT_EQ(names[18], "cancel_save_solution");
    EXPECT_EQ(names[19], "set_node_lock");
    EXPECT_EQ(names[20], "clear_node_lock");
    EXPECT_EQ(names[21], "get_node_locks");
    EXPECT_EQ(names[22], "reset_solver_state");
    EXPECT_EQ(names[23], "open_report");
    for (const std::string_view name : CommandDispatcher::commandNames()) {
        SCOPED_TRACE(std::string(name));
        const bool worker = std::find(workers.begin(), workers.end(), name) != workers.end();
        EXPECT_EQ(CommandDispatcher::runsOnWorker(name), std::optional<bool>(worker));
    }
    EXPECT_EQ(CommandDispatcher::runsOnWorker("open_window"), std::nullopt);

    TestHost t;
    const auto caller = std::this_thread::get_id();
    std::thread::id syncThread;
    bool answered = false;
    t.dispatcher->invoke("get_exploitability", nullptr, [&](CommandResult) {
        syncThread = std::this_thread::get_id();
        answered = true;
    });
    EXPECT_TRUE(answered) << "an interface-thread command answers before invoke returns";
    EXPECT_EQ(syncThread, caller);

    std::promise<std::thread::id> workerThread;
    t.dispatcher->invoke("get_hands_from_node", {{"actions", nlohmann::json::array()}},
                         [&](CommandResult) { workerThread.set_value(std::this_thread::get_id()); });
    EXPECT_NE(workerThread.get_future().get(), caller);
}

TEST(CommandDispatcher, MalformedCallsAnswerAnErrorNamingTheProblemAndChangeNothing) {
    TestHost t;
    nlohmann::json badPayload = toJson(defaultStartingParams());
    // Removing one member from a valid payload makes effectiveStack the only problem the message
    // can name.
    badPayload.erase("effectiveStack");
    struct Case {
        const char* command;
        nlohmann::json args;
        const char* error;
    };
    // List entries are counted from zero: in [0, -1] the bad value is entry 1. The last case
    // leaves out the text after the limit, as the comparison covers only the beginning of the
    // message.
    const Case cases[] = {
        {"fly", nullptr, "unknown command \"fly\""},
        {"get_hands_from_node", nlohmann::json::array({1, 2}),
         "command get_hands_from_node: the arguments must be a JSON object, got [1,2]"},
        {"get_hands_from_node", nlohmann::json::object(), "command get_hands_from_node: missing argument \"actions\""},
        {"get_hands_from_node",
         {{"actions", "0,1"}},
         "command get_hands_from_node: argument \"actions\": expected an array of unsigned integers, got \"0,1\""},
        {"get_hands_from_node",
         {{"actions", nlohmann::json::array({0, -1})}},
         "command get_hands_from_node: argument \"actions\": entry 1: expected an unsigned integer, got -1"},
        {"range_to_string",
         {{"range", nlohmann::json::array({1.5})}},
         "command range_to_string: argument \"range\": entry 0: expected an unsigned integer, got 1.5"},
        {"build_post_flop_tree", nullptr, "command build_post_flop_tree: missing argument \"payload\""},
        {"build_post_flop_tree",
         {{"payload", badPayload}},
         "command build_post_flop_tree: argument \"payload\": effectiveStack"},
        {"estimate_post_flop_tree_size",
         {{"payload", 7}},
         "command estimate_post_flop_tree_size: argument \"payload\": payload: expected a JSON object"},
        {"solve_post_flop",
         {{"maxIterations", -1}},
         "command solve_post_flop: argument \"maxIterations\": expected an unsigned integer, got -1"},
        {"solve_post_flop",
         {{"vectorSwitch", 1}},
         "command solve_post_flop: argument \"vectorSwitch\": expected true or false, got 1"},
        {"solve_post_flop",
         {{"target", -0.5}},
         "command solve_post_flop: argument \"target\": expected a number >= 0, got -0.5"},
        {"solve_post_flop",
         {{"target", "0.5"}},
         "command solve_post_flop: argument \"target\": expected a number >= 0, got \"0.5\""},
        {"solve_post_flop",
         {{"target", std::numeric_limits<double>::infinity()}},
         "command solve_post_flop: argument \"target\": expected a number >= 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandResult r = t.call(c.command, c.args);
        EXPECT_FALSE(r.ok);
        // rfind with position 0 can match only at the start, so this is a prefix test; result 0
        // means the message begins with the expected text.
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }
    EXPECT_TRUE(t.sink.events().empty()) << "nothing ran";
    // The refused builds must not have replaced the default spot or left a tree behind.
    EXPECT_EQ(t.call("get_starting_params").value, toJson(defaultStartingParams()));
    EXPECT_EQ(t.call("get_initial_solver_data").value, false);
}

TEST(CommandDispatcher, DeepOrLargeArgumentsAreRefusedWithShortMessages) {
    TestHost t;
    // 100000 levels, built without recursion and handed over without a copy.
    nlohmann::json deep = 1;
    for (int i = 0; i < 100000; ++i) {
        nlohmann::json outer = nlohmann::json::array();
        // Moving the inner array in and the outer one back keeps each step constant in cost; a
        // copy would walk the whole nesting every time.
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    nlohmann::json args = nlohmann::json::object();
    args["actions"] = std::move(deep);
    CommandResult r = t.call("get_hands_from_node", std::move(args));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "command get_hands_from_node: the arguments are nested deeper than 64 levels");

    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 100000; ++i) many.push_back("entry");
    r = t.call("range_to_string", std::move(many));
    EXPECT_FALSE(r.ok);
    // The quoted value is cut to 37 characters and three dots, 40 in all, although the array holds
    // 100000 entries.
    EXPECT_EQ(r.error, "command range_to_string: the arguments must be a JSON object, got [\"entry\",\"entry\",\"entry\",\"entry\",\"ent...");

    // Every member missing: the first problems and a count of the others.
    nlohmann::json empty = nlohmann::json::object();
    empty["payload"] = nlohmann::json::object();
    r = t.call("build_post_flop_tree", std::move(empty));
    EXPECT_FALSE(r.ok);
    // Five missing members are spelled out and 24 counted, so an empty payload lacks 29 in total.
    EXPECT_EQ(r.error,
              "command build_post_flop_tree: argument \"payload\": startingPot: missing member; effectiveStack: "
              "missing member; rake: missing member; rakeCap: missing member; allInThreshold: missing member; and 24 more");

    nlohmann::json text = nlohmann::json::object();
    // 1 << 20 is 1048576 characters, yet the whole message must stay below 200.
    text["range"] = std::string(1 << 20, 'z');
    r = t.call("range_to_string", std::move(text));
    EXPECT_FALSE(r.ok);
    EXPECT_LT(r.error.size(), 200u);
    EXPECT_TRUE(t.sink.events().empty()) << "nothing ran";
}

TEST(CommandDispatcher, ExtraArgumentsAreIgnored) {
    TestHost t;
    // The list {0, 1} prints as KK-AA, so the two entries stand for neighbouring pairs merged into
    // one span.
    const CommandResult r = t.call("range_to_string", {{"range", {0, 1}}, {"other", true}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, "KK-AA");
}

}  // namespace
}  // namespace Kestrune::Host
