// save_solution and open_solution end to end through the dispatcher.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/solution_file.h"
#include "engine/storage/test_solution_files.h"
#include "host/dispatch/test_host.h"
#include "host/protocol/test_payloads.h"
#include "host/protocol/default_spot.h"
#include "host/protocol/percent_range.h"

namespace Kestrune::Host {
namespace {

namespace fs = std::filesystem;
using testing::smallTurnSpot;
using testing::TestHost;

// Lines of play that reach the root, a river deep in the tree and a card that stands for others.
const std::vector<std::vector<std::uint64_t>> kPaths = {{}, {0, 0, 2, 0}, {1, 1, 5}, {0, 0, 7}};

// Every number in a and b within tolerance (relative above 1: records show percentages), everything
// else equal; the first difference in where.
bool near(const nlohmann::json& a, const nlohmann::json& b, double tolerance, std::string& where, const std::string& at = "") {
    // Numbers are compared before the type check because an integer and a float have different
    // JSON types though their values may agree.
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        // With a tolerance of 2e-3, a 50 may be off by 0.1 but a 0.5 by only 0.002, since the
        // allowance never drops below the tolerance itself.
        if (std::fabs(x - y) <= tolerance * std::max(1.0, std::fabs(y))) return true;
        where = at + ": " + a.dump() + " vs " + b.dump();
        return false;
    }
    // Equal sizes let the object loop below check in one direction: if each key of a is in b, then
    // b has no extra ones.
    if (a.type() != b.type() || a.size() != b.size()) {
        where = at + ": shape differs";
        return false;
    }
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key()) || !near(*it, b.at(it.key()), tolerance, where, at + "/" + it.key())) return false;
        }
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!near(a[i], b[i], tolerance, where, at + "/" + std::to_string(i))) return false;
        }
        return true;
    }
    // Strings, booleans and nulls reach this point and must match exactly.
    if (a == b) return true;
    where = at + ": " + a.dump() + " vs " + b.dump();
    return false;
}

// Gives each test a temporary directory, removed afterwards. The process id in its name keeps test
// processes running at the same time apart.
class SolutionCommands : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("kestrune-solution-commands-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string file(const char* name) const { return (m_dir / name).string(); }

    // Builds and solves the spot for a few iterations on t.
    static void solve(TestHost& t, const IPostFlopStartingParameters& spot, int iterations) {
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with
        // whatever state t has.
        ASSERT_TRUE(t.call("build_post_flop_tree", {{"payload", toJson(spot)}}).ok);
        // Counted before the start, so an exit event of an earlier solve on the same host cannot
        // satisfy the wait.
        const std::size_t exits = t.sink.count("solver_exited");
        ASSERT_TRUE(t.call("solve_post_flop", {{"maxIterations", iterations}}).ok);
        ASSERT_TRUE(t.sink.waitFor("solver_exited", exits + 1));
        // solver_exited is sent from inside the final callback, ahead of the last
        // solver_iteration_complete. Waiting for that callback to return keeps the next command
        // from finding a solve still running.
        t.host->waitForSolveToEnd();
    }

    static std::vector<nlohmann::ordered_json> records(TestHost& t) {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& path : kPaths) {
            const CommandResult r = t.call("get_hands_from_node", {{"actions", path}});
            // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT.
            // The push below still runs after a failure, so entry i stays paired with path i.
            EXPECT_TRUE(r.ok) << r.error;
            out.push_back(r.value);
        }
        return out;
    }

    fs::path m_dir;
};

TEST_F(SolutionCommands, AFullFileOpensInAnotherHostWithIdenticalRecords) {
    TestHost first(testing::generatedEvaluatorHandle());
    solve(first, smallTurnSpot(), 9);
    const auto before = records(first);
    const CommandResult saved = first.call("save_solution", {{"path", file("turn.kestrune")}});
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.value["kind"], "full");
    EXPECT_EQ(saved.value["bytes"], fs::file_size(file("turn.kestrune")));

    // The two hosts share the generated evaluator but no session, so the solution the second one
    // shows came from the file.
    TestHost second(testing::generatedEvaluatorHandle());
    const CommandResult opened = second.call("open_solution", {{"path", file("turn.kestrune")}});
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_EQ(opened.value["iterations"], 9);
    EXPECT_EQ(opened.value["kind"], "full");
    EXPECT_EQ(opened.value["payload"], toJson(smallTurnSpot()));
    EXPECT_EQ(second.call("get_starting_params").value, toJson(smallTurnSpot()));
    EXPECT_EQ(second.call("get_solver_iterations").value, 9);
    const auto after = records(second);
    for (std::size_t i = 0; i < kPaths.size(); ++i) {
        SCOPED_TRACE(i);
        // Comparing the text means a full file must give back each figure to the last printed
        // digit.
        EXPECT_EQ(after[i].dump(), before[i].dump());
    }
    // A full file resumes.
    ASSERT_TRUE(second.call("solve_post_flop", {{"maxIterations", 12}}).ok);
    ASSERT_TRUE(second.sink.waitFor("solver_exited", 1));
    second.host->waitForSolveToEnd();
    // The cap counts from the start of the solve, not from the reopening: 9 iterations from the
    // file and a cap of 12 end at 12, not 21.
    EXPECT_EQ(second.call("get_solver_iterations").value, 12);
}

TEST_F(SolutionCommands, ABrowseFileKeepsRecordsWithinItsPrecisionAndCannotResume) {
    TestHost t(testing::generatedEvaluatorHandle());
    solve(t, smallTurnSpot(), 9);
    const auto before = records(t);
    ASSERT_TRUE(t.call("save_solution", {{"path", file("turn.browse")}, {"kind", "browse"}}).ok);
    // The same host opens the file over its own solved tree, so the records taken next come from
    // the browse data.
    ASSERT_TRUE(t.call("open_solution", {{"path", file("turn.browse")}}).ok);
    const auto after = records(t);
    for (std::size_t i = 0; i < kPaths.size(); ++i) {
        SCOPED_TRACE(i);
        std::string where;
        // Frequencies in 1/65535 steps; every derived figure moves with them by far less than this.
        EXPECT_TRUE(near(after[i], before[i], 2e-3, where)) << where;
    }
    const CommandResult refused = t.call("solve_post_flop");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("browse file"), std::string::npos) << refused.error;
}

TEST_F(SolutionCommands, RefusedFilesLeaveTheCurrentTreeAsItWas) {
    TestHost t(testing::generatedEvaluatorHandle());
    solve(t, smallTurnSpot(), 3);
    ASSERT_TRUE(t.call("save_solution", {{"path", file("good.kestrune")}}).ok);
    const auto before = records(t);

    std::ifstream in(file("good.kestrune"), std::ios::binary);
    const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    };
    std::string corrupted = good;
    corrupted[corrupted.size() / 2] ^= 1;

    // Checked files whose spot the host refuses, as a foreign or damaged program might write them.
    const auto withSpot = [&](const char* name, const std::string& spot) {
        SolutionHeader header;
        header.spotPayload = spot;
        SolutionFileWriter writer(file(name), header);
        writer.commit();
        return file(name);
    };
    nlohmann::json negativePot = toJson(smallTurnSpot());
    negativePot["startingPot"] = -5;
    nlohmann::json misspelt = toJson(smallTurnSpot());
    misspelt["compresedStorage"] = true;
    // A valid file whose body belongs to another tree: its spot offers one more river size.
    nlohmann::json oneMoreSize = toJson(smallTurnSpot());
    oneMoreSize["oopRiverBets"].push_back({{"value", 0.25}, {"betType", 0}});
    write("other.kestrune", good);
    Kestrune::testing::replaceSpot(file("other.kestrune"), oneMoreSize.dump());
    struct Case {
        const char* name;
        nlohmann::json args;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"missing file", {{"path", file("nowhere.kestrune")}}, "Could not open the solution: cannot open"},
        {"not ours", {{"path", write("text.kestrune", "{\"startingPot\": 25}")}}, "is not a Kestrune solution file"},
        {"truncated", {{"path", write("cut.kestrune", good.substr(0, good.size() / 3))}}, "truncated"},
        {"corrupted", {{"path", write("flip.kestrune", corrupted)}}, "checksum mismatch"},
        {"no path", nlohmann::json::object(), "missing argument \"path\""},
        {"empty path", {{"path", ""}}, "the file path is empty"},
        {"path not text", {{"path", 7}}, "expected a file path"},
        {"spot not JSON", {{"path", withSpot("nojson.kestrune", "{oops")}}, "its spot is not valid JSON"},
        {"spot too deep",
         {{"path", withSpot("deep.kestrune", std::string(500, '[') + std::string(500, ']'))}},
         "its spot is not valid JSON"},
        {"spot invalid",
         {{"path", withSpot("negative.kestrune", negativePot.dump())}},
         "its spot is invalid: startingPot"},
        {"spot with a member no spot has",
         {{"path", withSpot("misspelt.kestrune", misspelt.dump())}},
         "its spot is invalid: compresedStorage: unknown member"},
        {"body of another spot", {{"path", file("other.kestrune")}}, "the body does not belong to the file's spot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = t.call("open_solution", c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(records(t), before);
        EXPECT_EQ(t.call("get_starting_params").value, toJson(smallTurnSpot()));
    }
    // The tree is still there to be saved, and solved further.
    ASSERT_TRUE(t.call("save_solution", {{"path", file("again.kestrune")}}).ok);
    EXPECT_EQ(Kestrune::testing::fileBytes(file("again.kestrune")), good);
    const CommandResult kind = t.call("save_solution", {{"path", file("x.kestrune")}, {"kind", "half"}});
    EXPECT_NE(kind.error.find("expected one of \"full\", \"browse\""), std::string::npos) << kind.error;
    EXPECT_FALSE(fs::exists(file("x.kestrune")));
}

TEST_F(SolutionCommands, SavingNeedsATreeAndNoRunningSolve) {
    TestHost t(testing::generatedEvaluatorHandle());
    const CommandResult none = t.call("save_solution", {{"path", file("none.kestrune")}});
    EXPECT_NE(none.error.find("No tree has been built"), std::string::npos) << none.error;

    ASSERT_TRUE(t.call("build_post_flop_tree", {{"payload", toJson(smallTurnSpot())}}).ok);
    ASSERT_TRUE(t.call("solve_post_flop").ok);  // no target: runs until stopped
    const CommandResult running = t.call("save_solution", {{"path", file("running.kestrune")}});
    EXPECT_NE(running.error.find("stop it before saving"), std::string::npos) << running.error;
    const CommandResult opening = t.call("open_solution", {{"path", file("running.kestrune")}});
    EXPECT_FALSE(opening.ok);
    ASSERT_TRUE(t.call("stop_post_flop").ok);
    ASSERT_TRUE(t.sink.waitFor("solver_exited", 1));
    t.host->waitForSolveToEnd();
    // A cancellation with no save running answers so, and costs the next save nothing.
    EXPECT_EQ(t.call("cancel_save_solution").value, false);
    EXPECT_TRUE(t.call("save_solution", {{"path", file("running.kestrune")}}).ok);
}

TEST_F(SolutionCommands, LocksTravelWithTheFileAndTheTreeResumesWithThem) {
    TestHost first(testing::generatedEvaluatorHandle());
    ASSERT_TRUE(first.call("build_post_flop_tree", {{"payload", toJson(smallTurnSpot())}}).ok);
    const auto root = [](TestHost& t) {
        const CommandResult r = t.call("get_hands_from_node", {{"actions", nlohmann::json::array()}});
        EXPECT_TRUE(r.ok) << r.error;
        return r.value.at(0).at("playerAction");
    };
    std::vector<double> checks(root(first).at("actions").size(), 0.0);
    checks[0] = 1;
    const nlohmann::ordered_json lock = {{"path", nlohmann::ordered_json::array()},
                                         {"set", {{{"hands", "AA,KK,QQ"}, {"frequencies", checks}}}}};
    ASSERT_TRUE(first.call("set_node_lock", lock).ok);
    ASSERT_TRUE(first.call("solve_post_flop", {{"maxIterations", 9}}).ok);
    ASSERT_TRUE(first.sink.waitFor("solver_exited", 1));
    first.host->waitForSolveToEnd();
    const auto before = records(first);
    for (const char* kind : {"full", "browse"}) {
        SCOPED_TRACE(kind);
        const std::string path = file(kind == std::string("full") ? "locked.kestrune" : "locked.browse");
        ASSERT_TRUE(first.call("save_solution", {{"path", path}, {"kind", kind}}).ok);

        TestHost second(testing::generatedEvaluatorHandle());
        const CommandResult opened = second.call("open_solution", {{"path", path}});
        ASSERT_TRUE(opened.ok) << opened.error;
        EXPECT_EQ(opened.value["payload"]["nodeLocks"].dump(), nlohmann::ordered_json::array({lock}).dump());
        EXPECT_EQ(second.call("get_node_locks").value.dump(), nlohmann::ordered_json::array({lock}).dump());
        // The measurement was made under the file's locks and stays.
        EXPECT_EQ(second.call("get_exploitability").value, first.call("get_exploitability").value);
        const auto after = records(second);
        std::string where;
        for (std::size_t i = 0; i < kPaths.size(); ++i) EXPECT_TRUE(near(after[i], before[i], 2e-3, where)) << where;
        if (kind == std::string("browse")) continue;
        EXPECT_EQ(after, before);

        // Resumed, the locked hands stay on their lock.
        ASSERT_TRUE(second.call("solve_post_flop", {{"maxIterations", 20}}).ok);
        ASSERT_TRUE(second.sink.waitFor("solver_exited", 1));
        second.host->waitForSolveToEnd();
        int locked = 0;
        const nlohmann::ordered_json resumed = root(second);
        for (const auto& hand : resumed.at("canonicalRange")) {
            if (!hand.contains("locked")) continue;
            ++locked;
            EXPECT_EQ(hand.at("strategies").at(0).at("weight"), 1.0);
        }
        EXPECT_GT(locked, 0);
    }
}

}  // namespace
}  // namespace Kestrune::Host
