// End-to-end checks of kestrune-cli: the binary built beside this test is run as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/cards/canonical_hands.h"
#include "host/protocol/default_spot.h"
#include "host/protocol/test_payloads.h"
#include "host/protocol/starting_params.h"

namespace {

namespace fs = std::filesystem;
using Kestrune::Host::IPostFlopStartingParameters;

// status stays -1 unless the command ended by exiting, so it cannot be mistaken for one of the
// tool's own exit codes.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Single quotes keep the shell from splitting or expanding a path. The text itself must not
// contain a single quote, which would end the quoting early.
std::string quoted(const std::string& text) {
    std::string q = "'";
    q.append(text).append("'");
    return q;
}

// Returns the bytes unchanged; a file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a scratch folder and a way to run the tool through the shell with all three
// standard streams redirected. Tests see only what a user would: exit status, output and
// diagnostics.
class KestruneCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The link leads to the running test binary, so the tool is found beside it whatever the
        // working directory is.
        m_cli = fs::read_symlink("/proc/self/exe").parent_path() / "kestrune-cli";
        ASSERT_TRUE(fs::exists(m_cli)) << m_cli << " is not built";
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_dir = fs::path(::testing::TempDir()) / ("kestrune_cli_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the tool with args (already quoted as needed), optionally feeding stdinFile.
    Result run(const std::string& args, const std::string& stdinFile = "/dev/null") const {
        // Every run overwrites the same two files, so Result carries their text, and an earlier
        // result stays valid after a later run.
        const fs::path out = m_dir / "out", err = m_dir / "err";
        std::string command = quoted(m_cli.string());
        command.append(" ").append(args);
        command.append(" <").append(quoted(stdinFile));
        command.append(" >").append(quoted(out.string()));
        command.append(" 2>").append(quoted(err.string()));
        const int raw = std::system(command.c_str());
        // system() answers a wait status, not an exit code, so it has to be unpacked first.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
    }

    fs::path writeSpot(const IPostFlopStartingParameters& p, const std::string& name) const {
        const fs::path file = m_dir / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the tool opens it.
        std::ofstream(file) << Kestrune::Host::toJson(p).dump();
        return file;
    }

    fs::path m_cli;
    fs::path m_dir;
};

using Kestrune::Host::testing::workedRiverSpot;

// The worked river spot's memory: 8 bytes per hand and action for 14 actions of 100 hands (regrets
// and strategy sums), 136 per decision child (5) and 8 per leaf (9).
constexpr std::uint64_t kWorkedRiverBytes = 8 * 100 * 14 + 136 * 5 + 8 * 9;

TEST_F(KestruneCliTest, EstimatePrintsOnlyTheTreeBytes) {
    const fs::path spot = writeSpot(workedRiverSpot(), "river.json");
    const Result fromFile = run("estimate " + quoted(spot.string()));
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    // The sum is 11200 + 680 + 72 = 11952 bytes. Comparing the whole output also proves that
    // nothing else reached standard output.
    EXPECT_EQ(fromFile.out, "{\"treeBytes\": " + std::to_string(kWorkedRiverBytes) + "}\n");
    // The engine's own lines go to standard error.
    EXPECT_NE(fromFile.err.find("Game Tree Size: "), std::string::npos) << fromFile.err;

    const Result fromStdin = run("estimate -", spot.string());
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, "{\"treeBytes\": " + std::to_string(kWorkedRiverBytes) + "}\n");
}

TEST_F(KestruneCliTest, EstimateRefusesInvalidInputLikeValidate) {
    IPostFlopStartingParameters p = workedRiverSpot();
    // Only this one card is made invalid, so the message has to name board[3].
    p.board[3] = 53;
    const fs::path spot = writeSpot(p, "bad.json");
    const Result result = run("estimate " + quoted(spot.string()));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("board[3]"), std::string::npos) << result.err;
    // Equal text means that estimate adds nothing of its own when it refuses a spot.
    EXPECT_EQ(result.err, run("validate " + quoted(spot.string())).err);

    const fs::path text = m_dir / "text.json";
    std::ofstream(text) << "not a spot";
    const Result notJson = run("estimate -", text.string());
    EXPECT_EQ(notJson.status, 2);
    EXPECT_EQ(notJson.out, "");
    // Neither file exists; the second name is refused before any file is opened.
    const Result twoSpots = run("estimate a.json b.json");
    EXPECT_EQ(twoSpots.status, 2);
    EXPECT_EQ(twoSpots.out, "");
}

TEST_F(KestruneCliTest, CompressedStorageComesFromTheFlagOrTheSpot) {
    IPostFlopStartingParameters p = workedRiverSpot();
    const fs::path plain = writeSpot(p, "river.json");
    // Changed after the plain file was written, so the two files differ in this field alone.
    p.compressedStorage = true;
    const fs::path compressed = writeSpot(p, "river16.json");
    // 14 actions of 100 hands: 4 bytes per hand and action instead of 8, plus 12 per action (three
    // scales).
    constexpr std::uint64_t sixteenBitBytes = kWorkedRiverBytes - 14 * 100 * 4 + 14 * 12;
    struct Case {
        std::string args;
        std::uint64_t expected;
    };
    // Both ways of asking for 16 bits must give 11952 - 5600 + 168 = 6520 bytes. The first case
    // reports the tree it built, and two iterations keep it short; the second only estimates.
    const Case cases[] = {
        {"solve " + quoted(plain.string()) + " --max-iterations 2 --quiet --compressed", sixteenBitBytes},
        {"estimate " + quoted(compressed.string()), sixteenBitBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result result = run(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        // Output that is not JSON ends the test here with its text shown, instead of an exception
        // from parse.
        ASSERT_TRUE(nlohmann::json::accept(result.out)) << result.out;
        EXPECT_EQ(nlohmann::json::parse(result.out).at("treeBytes"), c.expected) << result.out;
    }
    const Result validated = run("validate " + quoted(compressed.string()));
    EXPECT_EQ(validated.status, 0) << validated.err;
    EXPECT_NE(validated.out.find("\"compressedStorage\":true"), std::string::npos) << validated.out;
}

}  // namespace
