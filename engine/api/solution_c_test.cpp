#include "engine/api/solution_c.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/solve_c.h"
#include "engine/api/solver_c.h"
#include "engine/api/test_evaluator.h"
#include "engine/api/test_spot_record.h"

namespace Kestrune {
namespace {

namespace fs = std::filesystem;

class SolutionEntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_solver.log().discardInfo(true);
        // The process id keeps test processes running at the same time from sharing a file.
        m_file = (fs::temp_directory_path() / ("kestrune-solution-c-" + std::to_string(::getpid()) + ".kestrune")).string();
    }
    void TearDown() override {
        // Removing a file that doesn't exist is no error, so a test that saved nothing passes
        // through here too.
        fs::remove(m_file);
    }

    std::string m_file;
    // Starts non-empty so that the later comparison with "" proves that a successful call clears
    // it.
    char m_error[256] = "untouched";
    Xoroshiro128Plus m_random{1, 2};
    // Members are initialized in declaration order, so m_random has to stay above the solver that
    // is constructed with it.
    PostFlopGTOSolver m_solver{testing::generatedEvaluator(), m_random};
    testing::SpotRecord m_spot{{52, 40, 34, 26, 44}, 30};
};

TEST_F(SolutionEntryPointsTest, SavesAndOpensThroughTheBoundary) {
    ASSERT_NE(buildPostFlopTree_C(&m_solver, &m_spot.record(), true, nullptr, nullptr), 0u);
    m_solver.solve(5, 0, true, {});
    ASSERT_TRUE(
        savePostFlopSolution_C(&m_solver, m_file.c_str(), 1, "{\"x\":1}", "4.0.0", nullptr, m_error, sizeof m_error))
        << m_error;
    EXPECT_STREQ(m_error, "");

    SolutionFileReader* reader = openSolutionFile_C(m_file.c_str(), m_error, sizeof m_error);
    ASSERT_NE(reader, nullptr) << m_error;
    SolutionFileInfo_C info{};
    solutionFileInfo_C(reader, &info);
    EXPECT_STREQ(info.spotPayload, "{\"x\":1}");
    EXPECT_STREQ(info.applicationVersion, "4.0.0");
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.iterations, 5u);
    ASSERT_TRUE(
        loadPostFlopSolution_C(&m_solver, reader, &m_spot.record(), nullptr, nullptr, nullptr, m_error, sizeof m_error))
        << m_error;
    // A reader can be loaded from more than once: it starts its body again each time.
    ASSERT_TRUE(
        loadPostFlopSolution_C(&m_solver, reader, &m_spot.record(), nullptr, nullptr, nullptr, m_error, sizeof m_error))
        << m_error;
    closeSolutionFile_C(reader);
    EXPECT_TRUE(getSolverBrowseOnly_C(&m_solver));
    EXPECT_EQ(m_solver.iterationCount(), 5u);
}

TEST_F(SolutionEntryPointsTest, FailuresAnswerFalseWithTheReason) {
    struct Case {
        const char* name;
        bool ok;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no tree", savePostFlopSolution_C(&m_solver, m_file.c_str(), 0, "{}", "v", nullptr, m_error, sizeof m_error),
         "Root node is nullptr"},
        {"no solver", savePostFlopSolution_C(nullptr, m_file.c_str(), 0, "{}", "v", nullptr, m_error, sizeof m_error),
         "no solver"},
        {"no path", savePostFlopSolution_C(&m_solver, "", 0, "{}", "v", nullptr, m_error, sizeof m_error),
         "no file name given"},
        {"bad kind", savePostFlopSolution_C(&m_solver, m_file.c_str(), 7, "{}", "v", nullptr, m_error, sizeof m_error),
         "unknown solution kind 7"},
        {"open a missing file", openSolutionFile_C("/nonexistent/x.kestrune", m_error, sizeof m_error) != nullptr,
         "cannot open '/nonexistent/x.kestrune'"},
        {"load without reader",
         loadPostFlopSolution_C(&m_solver, nullptr, &m_spot.record(), nullptr, nullptr, nullptr, m_error,
                                sizeof m_error),
         "no solution file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.ok);
    }
    // Each call overwrote the buffer; the last one's reason is there.
    EXPECT_STREQ(m_error, "no solution file");
    char tiny[5];
    EXPECT_FALSE(savePostFlopSolution_C(nullptr, "x", 0, "{}", "v", nullptr, tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "no s");
    EXPECT_FALSE(fs::exists(m_file));
    EXPECT_FALSE(getSolverBrowseOnly_C(nullptr));
}

}  // namespace
}  // namespace Kestrune
