// set_node_lock, clear_node_lock, get_node_locks and reset_solver_state end to end through the
// dispatcher, and locks that travel in a spot payload.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dispatch/test_host.h"
#include "host/protocol/test_payloads.h"
#include "host/protocol/default_spot.h"
#include "host/protocol/percent_range.h"

namespace Kestrune::Host {
namespace {

using nlohmann::json;
using testing::smallTurnSpot;
using testing::TestHost;

// The root decision (OOP, turn) of the spot: Check, then its bets.
json rootRecord(TestHost& t) {
    const CommandResult r = t.call("get_hands_from_node", {{"actions", json::array()}});
    EXPECT_TRUE(r.ok) << r.error;
    return r.value.at(0).at("playerAction");
}

// The same JSON with its members in any order.
json plain(const nlohmann::ordered_json& value) { return json::parse(value.dump()); }

// {"hands": hands, "frequencies": [1, 0, 0...]} for a node of `actions` actions, playing `action`.
json entry(const std::string& hands, std::size_t actions, std::size_t action) {
    std::vector<double> f(actions, 0.0);
    f.at(action) = 1;
    return {{"hands", hands}, {"frequencies", f}};
}

class NodeLockCommands : public ::testing::Test {
protected:
    void build(const IPostFlopStartingParameters& spot) {
        const CommandResult built = m_host.call("build_post_flop_tree", {{"payload", toJson(spot)}});
        ASSERT_TRUE(built.ok) << built.error;
        m_rootActions = rootRecord(m_host).at("actions").size();
        ASSERT_GE(m_rootActions, 2u);
        const CommandResult afterCheck = m_host.call("get_hands_from_node", {{"actions", {0}}});
        ASSERT_TRUE(afterCheck.ok) << afterCheck.error;
        m_afterCheckActions = afterCheck.value.at(1).at("playerAction").at("actions").size();
    }
    void solve(int iterations) {
        const std::size_t exits = m_host.sink.count("solver_exited");
        ASSERT_TRUE(m_host.call("solve_post_flop", {{"maxIterations", iterations}}).ok);
        ASSERT_TRUE(m_host.sink.waitFor("solver_exited", exits + 1));
        m_host.host->waitForSolveToEnd();
    }

    TestHost m_host{testing::generatedEvaluatorHandle()};
    std::size_t m_rootActions = 0;
    std::size_t m_afterCheckActions = 0;  // IP's, after OOP checks
};

TEST_F(NodeLockCommands, ALockIsListedShownInTheRecordsReplacedAndCleared) {
    build(smallTurnSpot());
    const json checks = {{"path", json::array()},
                         {"set", {entry("all", m_rootActions, 0), entry("AA,KK", m_rootActions, 1)}}};
    const CommandResult set = m_host.call("set_node_lock", checks);
    ASSERT_TRUE(set.ok) << set.error;
    EXPECT_EQ(plain(set.value), json::array({checks}));
    EXPECT_EQ(plain(m_host.call("get_node_locks").value), json::array({checks}));
    EXPECT_EQ(plain(m_host.call("get_starting_params").value.at("nodeLocks")), json::array({checks}));

    // Before any iteration the records show the lock exactly, and which hands hold one.
    const json root = rootRecord(m_host);
    EXPECT_EQ(root.at("locked"), true);
    int lockedCombos = 0;
    for (const json& hand : root.at("canonicalRange")) {
        if (hand.at("strategies").empty()) {
            EXPECT_FALSE(hand.contains("locked"));
            continue;
        }
        EXPECT_EQ(hand.at("locked"), true);
        ++lockedCombos;
        const bool bets = hand.at("canonicalHandIndex").get<int>() < 12;  // AA and KK come first
        EXPECT_EQ(hand.at("strategies").at(0).at("weight"), bets ? 0.0 : 1.0);
        EXPECT_EQ(hand.at("strategies").at(1).at("weight"), bets ? 1.0 : 0.0);
    }
    EXPECT_GT(lockedCombos, 12);
    // A class holds a lock when some of its combinations do: aces (in the range) do, 32o (not) does not.
    EXPECT_EQ(root.at("isomorphicRange").at(0).at("locked"), true);
    EXPECT_FALSE(root.at("isomorphicRange").at(168).contains("locked"));
    for (const json& hand : root.at("opponent").at("canonicalRange")) EXPECT_FALSE(hand.contains("locked"));

    // Solving keeps the locked hands on the lock.
    solve(12);
    const json solved = rootRecord(m_host);
    for (const json& hand : solved.at("canonicalRange")) {
        if (hand.at("strategies").empty()) continue;
        const bool bets = hand.at("canonicalHandIndex").get<int>() < 12;
        EXPECT_EQ(hand.at("strategies").at(0).at("weight"), bets ? 0.0 : 1.0);
    }

    // The same path again replaces; another path adds; clearing removes exactly that path.
    const json bets = {{"path", json::array()}, {"set", {entry("all", m_rootActions, 1)}}};
    ASSERT_TRUE(m_host.call("set_node_lock", bets).ok);
    const json afterCheck = {{"path", {0}}, {"set", {entry("QQ", m_afterCheckActions, 0)}}};
    const CommandResult two = m_host.call("set_node_lock", afterCheck);
    ASSERT_TRUE(two.ok) << two.error;
    EXPECT_EQ(plain(two.value), json::array({bets, afterCheck}));
    const CommandResult one = m_host.call("clear_node_lock", {{"path", json::array()}});
    ASSERT_TRUE(one.ok) << one.error;
    EXPECT_EQ(plain(one.value), json::array({afterCheck}));
    EXPECT_EQ(rootRecord(m_host).at("locked"), false);
    const CommandResult again = m_host.call("clear_node_lock", {{"path", json::array()}});
    EXPECT_EQ(again.error, "No node lock is set at path []");
    EXPECT_EQ(plain(m_host.call("get_node_locks").value), json::array({afterCheck}));
}

TEST_F(NodeLockCommands, RefusesWhatCannotBeALockOnThisTree) {
    const json lock = {{"path", json::array()}, {"set", {entry("all", 2, 0)}}};
    EXPECT_EQ(m_host.call("set_node_lock", lock).error, "No tree has been built; build or open one first");
    EXPECT_EQ(m_host.call("reset_solver_state").error, "No tree has been built; build or open one first");

    build(smallTurnSpot());
    const std::size_t n = m_rootActions;
    ASSERT_TRUE(m_host.call("set_node_lock", {{"path", {0}}, {"set", {entry("QQ", m_afterCheckActions, 0)}}}).ok);
    struct Case {
        const char* name;
        json args;
        const char* error;
    };
    std::vector<double> negative(n, 0.0), short_(n, 0.0);
    negative[0] = -0.5;
    negative[1] = 1.5;
    short_[0] = 0.5;
    const std::vector<Case> cases = {
        {"a path beyond the tree",
         {{"path", {0, 9}}, {"set", {entry("all", 2, 0)}}},
         "Cannot lock the node: path [0, 9]: path[1]: action 9 is beyond the node's"},
        {"a chance node",
         {{"path", {0, 0}}, {"set", {entry("all", 2, 0)}}},
         "Cannot lock the node: path [0, 0]: the path ends at a chance node; only a decision can be locked"},
        {"a card the tree does not deal",
         {{"path", {0, 0, 52}}, {"set", {entry("all", 2, 0)}}},
         "path[2]: Ah is already on the board"},
        {"the wrong number of frequencies",
         {{"path", json::array()}, {"set", {entry("all", n + 1, 0)}}},
         "actions, the lock gives"},
        {"negative frequencies",
         {{"path", json::array()}, {"set", {{{"hands", "all"}, {"frequencies", negative}}}}},
         "set[0].frequencies[0]: must not be negative, got -0.5"},
        {"frequencies that do not sum to 1",
         {{"path", json::array()}, {"set", {{{"hands", "all"}, {"frequencies", short_}}}}},
         "set[0].frequencies: must sum to 1, they sum to 0.5"},
        {"entries of different lengths",
         {{"path", json::array()}, {"set", {entry("all", n, 0), entry("AA", n + 1, 0)}}},
         "set[1].frequencies: "},
        {"unreadable hands",
         {{"path", json::array()}, {"set", {entry("AA,XYs", n, 0)}}},
         "set[0].hands: \"XYs\" is not a starting hand, combination, run or \"+\" form"},
        {"weighted hands",
         {{"path", json::array()}, {"set", {entry("KK:0.5", n, 0)}}},
         "set[0].hands: a lock names hands without weights"},
        {"hands that name nothing",
         {{"path", json::array()}, {"set", {entry(" , ", n, 0)}}},
         "set[0].hands: names no hand"},
        {"hands outside the range",
         {{"path", json::array()}, {"set", {entry("72o", n, 0)}}},
         "the lock names no hand of OOP's range at this node"},
        {"no entry", {{"path", json::array()}, {"set", json::array()}}, "set: needs at least one entry"},
        {"a member no lock has",
         {{"path", json::array()}, {"set", {{{"hands", "all"}, {"frequency", {1}}}}}},
         "set[0].frequency: unknown member"},
        {"no path", {{"set", {entry("all", n, 0)}}}, "command set_node_lock: missing argument \"path\""},
        {"a path that is not a list",
         {{"path", "0,1"}, {"set", {entry("all", n, 0)}}},
         "path: expected an array of whole numbers"},
        {"hands that are not text",
         {{"path", json::array()}, {"set", {{{"hands", 7}, {"frequencies", {1}}}}}},
         "set[0].hands: expected \"all\" or range text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = m_host.call("set_node_lock", c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        // Nothing changed.
        EXPECT_EQ(m_host.call("get_node_locks").value.size(), 1u);
        EXPECT_EQ(rootRecord(m_host).at("locked"), false);
    }
    EXPECT_NE(m_host.call("clear_node_lock", {{"path", "x"}}).error.find("argument \"path\""), std::string::npos);
}

TEST_F(NodeLockCommands, StartingTheSolverStateOverKeepsTheLocks) {
    build(smallTurnSpot());
    const json lock = {{"path", json::array()}, {"set", {entry("all", m_rootActions, 0)}}};
    ASSERT_TRUE(m_host.call("set_node_lock", lock).ok);
    solve(11);
    EXPECT_TRUE(m_host.call("get_exploitability").value.is_number());

    ASSERT_TRUE(m_host.call("solve_post_flop").ok);  // until stopped
    EXPECT_EQ(m_host.call("reset_solver_state").error,
              "A solve is running; stop it before starting the solver state over");
    ASSERT_TRUE(m_host.call("stop_post_flop").ok);
    ASSERT_TRUE(m_host.sink.waitFor("solver_exited", 2));
    m_host.host->waitForSolveToEnd();

    const CommandResult reset = m_host.call("reset_solver_state");
    ASSERT_TRUE(reset.ok) << reset.error;
    EXPECT_EQ(m_host.call("get_solver_iterations").value, 0);
    EXPECT_TRUE(m_host.call("get_exploitability").value.is_null());
    EXPECT_EQ(plain(m_host.call("get_node_locks").value), json::array({lock}));
    solve(3);
    EXPECT_EQ(m_host.call("get_solver_iterations").value, 3);
}

TEST_F(NodeLockCommands, LocksInTheSpotPayloadApplyToTheBuiltTree) {
    IPostFlopStartingParameters spot = smallTurnSpot();
    build(spot);
    std::vector<double> checks(m_afterCheckActions, 0.0);
    checks[0] = 1;
    spot.nodeLocks = {{{0}, {{"all", checks}}}};
    build(spot);
    EXPECT_EQ(m_host.call("get_node_locks").value, toJson(spot.nodeLocks));
    const CommandResult afterCheck = m_host.call("get_hands_from_node", {{"actions", {0}}});
    ASSERT_TRUE(afterCheck.ok);
    EXPECT_EQ(afterCheck.value.at(1).at("playerAction").at("locked"), true);

    // One that cannot apply fails the build as any invalid payload does, naming the lock.
    spot.nodeLocks.push_back({{0, 5}, {{"all", checks}}});
    m_host.sink.clear();
    const CommandResult failed = m_host.call("build_post_flop_tree", {{"payload", toJson(spot)}});
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.error.find("invalid spot payload: nodeLocks[1]: path [0, 5]: path[1]: action 5 is beyond"),
              std::string::npos)
        << failed.error;
    EXPECT_EQ(m_host.sink.count("error_callback"), 1u);
    EXPECT_EQ(m_host.call("get_hands_from_node", {{"actions", json::array()}}).error, "Solver is nullptr");
}

}  // namespace
}  // namespace Kestrune::Host
