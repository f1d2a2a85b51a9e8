#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/api/test_node_snapshot.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

namespace fs = std::filesystem;
using testing::kFlopBoard;
using testing::kTurnBoard;
using testing::makeSpot;

using testing::NodeState;
using testing::snapshot;

PostFlopStartingGameState turnSpot(bool compressed = false) {
    auto spot = makeSpot(testing::smallBetRaiseSpot(kTurnBoard, 40, 40, /*oopAllIn=*/true));
    spot.setCompressedStorage(compressed);
    return spot;
}

std::string modeName(bool compressed) { return compressed ? "16-bit storage" : "float storage"; }

class SolutionFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_solver.log().discardInfo(true);
        m_dir = fs::temp_directory_path() / ("kestrune-solver-files-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        fs::remove_all(m_dir);
    }

    std::string path(const char* name) const { return (m_dir / name).string(); }

    void solveTo(std::uint64_t iterations) { m_solver.solve(iterations, 0, /*vectorSwitch=*/true, {}); }

    void open(const std::string& file, const PostFlopStartingGameState& spot) {
        SolutionFileReader reader(file);
        m_solver.openSolution(reader, spot);
    }

    fs::path m_dir;
    Xoroshiro128Plus m_random{1, 2};
    PostFlopGTOSolver m_solver{testing::generatedEvaluator(), m_random};
};

TEST_F(SolutionFilesTest, AFullFileGivesBackEveryBufferBitForBit) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(modeName(compressed));
        m_solver.buildTree(turnSpot(compressed), /*useIsomorphism=*/true);
        solveTo(12);
        const std::vector<NodeState> before = snapshot(m_solver);
        const double exploitability = m_solver.exploitability();
        m_solver.saveSolution(path("a.kestrune"), SolutionKind::FULL, "{\"spot\":1}", "4.0.0");

        open(path("a.kestrune"), turnSpot(compressed));
        EXPECT_EQ(m_solver.rootNode().compressed(), compressed);
        const std::vector<NodeState> after = snapshot(m_solver);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(after[i].buffer, before[i].buffer);
            EXPECT_EQ(after[i].values, before[i].values);
        }
        EXPECT_EQ(m_solver.iterationCount(), 12u);
        EXPECT_EQ(m_solver.exploitability(), exploitability);
        EXPECT_FALSE(m_solver.browseOnly());
    }
}

TEST_F(SolutionFilesTest, ABodyInTheOtherStorageModeIsRefused) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(modeName(compressed));
        m_solver.buildTree(turnSpot(compressed), /*useIsomorphism=*/true);
        solveTo(2);
        m_solver.saveSolution(path("mode.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
        EXPECT_THROW(open(path("mode.kestrune"), turnSpot(!compressed)), SolutionFileError);
        EXPECT_THROW(m_solver.rootNode(), std::runtime_error);
    }
}

TEST_F(SolutionFilesTest, ResumingFromAFileEqualsSolvingWithoutABreak) {
    // Flop, so that chance nodes, isomorphic cards and fold subtrees are all on the way.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(modeName(compressed));
        PostFlopStartingGameState spot = makeSpot(testing::smallBetRaiseSpot(kFlopBoard, 12, 9));
        spot.setCompressedStorage(compressed);
        m_solver.buildTree(spot, /*useIsomorphism=*/true);
        solveTo(6);
        m_solver.saveSolution(path("six.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
        // Past the measurement at iteration 10, so the exploitability is compared too.
        solveTo(11);
        const std::vector<NodeState> straight = snapshot(m_solver);
        const double straightExploitability = m_solver.exploitability();

        open(path("six.kestrune"), spot);
        EXPECT_EQ(m_solver.iterationCount(), 6u);
        solveTo(11);
        const std::vector<NodeState> resumed = snapshot(m_solver);
        ASSERT_EQ(resumed.size(), straight.size());
        for (std::size_t i = 0; i < straight.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(resumed[i].buffer, straight[i].buffer);
            EXPECT_EQ(resumed[i].values, straight[i].values);
        }
        EXPECT_EQ(m_solver.exploitability(), straightExploitability);
    }
}

TEST_F(SolutionFilesTest, ABrowseFileKeepsStrategiesAndValuesAndCannotResume) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(modeName(compressed));
        m_solver.buildTree(turnSpot(compressed), /*useIsomorphism=*/true);
        solveTo(15);
        const std::vector<NodeState> before = snapshot(m_solver);
        m_solver.saveSolution(path("full.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
        m_solver.saveSolution(path("browse.kestrune"), SolutionKind::BROWSE, "{}", "4.0.0");
        std::uint64_t bufferBytes = 0;
        // Against the state in floats, whatever the tree's mode.
        for (const NodeState& n : before) bufferBytes += n.average.size() * 2 * sizeof(float) + n.values.size() * 2;
        EXPECT_LE(fs::file_size(path("browse.kestrune")) * 4, bufferBytes);

        open(path("browse.kestrune"), turnSpot(compressed));
        EXPECT_TRUE(m_solver.browseOnly());
        const std::vector<NodeState> after = snapshot(m_solver);
        ASSERT_EQ(after.size(), before.size());
        float worst = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(after[i].average.size(), before[i].average.size());
            for (std::size_t k = 0; k < before[i].average.size(); ++k) {
                worst = std::max(worst, std::fabs(after[i].average[k] - before[i].average[k]));
            }
            EXPECT_EQ(after[i].values, before[i].values);
        }
        // 16-bit frequencies: half a unit of 1/65535 plus the float rounding of the division; a 16-bit
        // tree encodes the read frequencies once more, within half a step of 1/65535 of its row.
        EXPECT_LT(worst, compressed ? 4e-5f : 2e-5f);
        EXPECT_THROW(solveTo(20), std::invalid_argument);
        fs::remove(path("again.kestrune"));  // the previous mode's copy
        EXPECT_THROW(m_solver.saveSolution(path("again.kestrune"), SolutionKind::FULL, "{}", "4.0.0"),
                     std::invalid_argument);
        EXPECT_FALSE(fs::exists(path("again.kestrune")));
        m_solver.saveSolution(path("again.kestrune"), SolutionKind::BROWSE, "{}", "4.0.0");
        EXPECT_EQ(fs::file_size(path("again.kestrune")), fs::file_size(path("browse.kestrune")));
    }
}

TEST_F(SolutionFilesTest, ABodyOfAnotherSpotIsRefusedAndLeavesNoHalfTree) {
    m_solver.buildTree(turnSpot(), /*useIsomorphism=*/true);
    solveTo(3);
    m_solver.saveSolution(path("turn.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
    const PostFlopStartingGameState other =
        makeSpot({.board = kTurnBoard, .pot = 60, .stack = 200, .oop = {{0.5}, {1.0}, true}, .ip = {{0.66}, {}, true},
                  .oopHands = 30, .ipHands = 40});
    try {
        open(path("turn.kestrune"), other);
        FAIL() << "expected SolutionFileError";
    } catch (const SolutionFileError& e) {
        EXPECT_NE(std::string(e.what()).find("does not match the spot's game tree"), std::string::npos) << e.what();
    }
    EXPECT_THROW(m_solver.rootNode(), std::runtime_error);
}

TEST_F(SolutionFilesTest, SavingNeedsATree) {
    EXPECT_THROW(m_solver.saveSolution(path("none.kestrune"), SolutionKind::FULL, "{}", "4.0.0"), std::runtime_error);
    EXPECT_FALSE(fs::exists(path("none.kestrune")));
}

}  // namespace
}  // namespace Kestrune
