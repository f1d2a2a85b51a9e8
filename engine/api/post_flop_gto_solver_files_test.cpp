#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/node_results_c.h"
#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/api/test_exploitability.h"
#include "engine/api/test_node_snapshot.h"
#include "engine/solving/cfr_kernels.h"
#include "engine/storage/test_solution_files.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

namespace fs = std::filesystem;
using testing::kFlopBoard;
using testing::kTurnBoard;
using testing::makeSpot;

using testing::NodeState;
using testing::snapshot;

// The storage mode belongs to the spot and is not a parameter of opening, so a test opens a file
// in the wrong mode by passing the opposite flag here.
PostFlopStartingGameState turnSpot(bool compressed = false) {
    auto spot = makeSpot(testing::smallBetRaiseSpot(kTurnBoard, 40, 40, /*oopAllIn=*/true));
    spot.setCompressedStorage(compressed);
    return spot;
}

std::string modeName(bool compressed) { return compressed ? "16-bit storage" : "float storage"; }

// Equal learning buffers, node for node: a tree left as it was.
bool sameTree(const std::vector<NodeState>& a, const std::vector<NodeState>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].buffer != b[i].buffer) return false;
    }
    return true;
}

// One decision node's regrets as floats, and the largest distance a stored regret may be from them.
struct DecodedRegrets {
    // Both vectors hold one row of hands per action: hand h of action a is at a * hands + h.
    std::vector<float> regrets;
    std::vector<float> slack;
};

// Copies the FULL file from into to, record by record. With rowScales, every 16-bit record is
// written in the first 16-bit layout: one regret scale per action row (the regrets re-encoded per
// row, which is what a file of that layout held), flag 8 cleared; rowRegrets receives each such
// record's regrets as that layout decodes them, and half its row's step. extraFlags is or-ed into
// every record's flags.
void rewriteFullFile(const std::string& from, const std::string& to, bool rowScales, unsigned extraFlags,
                     std::vector<DecodedRegrets>* rowRegrets = nullptr) {
    SolutionFileReader in(from);
    std::vector<unsigned char> body;
    // Returns an offset into body and not a pointer, because a later resize may move the storage.
    const auto copy = [&](std::size_t bytes) {
        const std::size_t at = body.size();
        body.resize(at + bytes);
        in.read(body.data() + at, bytes);
        return at;
    };
    // A record starts with five bytes: flags, then the action count and the hand count, each with
    // its low byte first. Count bytes 44 and 1 therefore mean 44 + 256 = 300 hands. Flag 1 says
    // that a learning buffer follows, flag 4 that it is in 16-bit form, flag 8 that its regrets
    // are scaled per block, and flag 2 that two more bytes per hand come last.
    for (std::uint64_t node = 0; node < in.header().decisionNodes; ++node) {
        const std::size_t head = copy(5);
        unsigned flags = body[head];
        const std::size_t actions = body[head + 1] | (std::size_t{body[head + 2]} << 8);
        const std::size_t hands = body[head + 3] | (std::size_t{body[head + 4]} << 8);
        if ((flags & 1) != 0 && (flags & 4) != 0) {
            const std::size_t blocks = Kernels::regretScaleBlocks(hands);
            std::vector<float> regretScales(actions * blocks), sumScales(actions);
            std::vector<std::int16_t> regrets(actions * hands);
            std::vector<std::uint16_t> sums(actions * hands);
            // The four arrays have to be read in the order in which they lie in the record: regret
            // scales, sum scales, regrets, sums. The appends below repeat that order.
            in.read(regretScales.data(), regretScales.size() * 4);
            in.read(sumScales.data(), sumScales.size() * 4);
            in.read(regrets.data(), regrets.size() * 2);
            in.read(sums.data(), sums.size() * 2);
            if (rowScales) {
                // Without flag 8 a reader expects one regret scale per action, so the flag and the
                // number of scales have to change together.
                flags &= ~8u;
                std::vector<float> rowScale(actions);
                DecodedRegrets decoded{std::vector<float>(actions * hands), std::vector<float>(actions * hands)};
                for (std::size_t a = 0; a < actions; ++a) {
                    for (std::size_t h = 0; h < hands; ++h) {
                        // Turns the stored integer back into a float with the scale of the block
                        // that holds this hand; each action has its own run of scales.
                        decoded.regrets[a * hands + h] = static_cast<float>(regrets[a * hands + h]) *
                                                         regretScales[a * blocks + h / Kernels::kRegretScaleBlock];
                    }
                    // Encodes the whole row with a single scale, overwriting the integers that are
                    // written to the new file.
                    Kernels::encodeRegrets(decoded.regrets.data() + a * hands, regrets.data() + a * hands, &rowScale[a],
                                           hands);
                    // Decodes the row again, so the expected values include the rounding of the
                    // row encoding and are what the new file really holds, not what the source
                    // file held.
                    Kernels::decodeRegrets(regrets.data() + a * hands, rowScale[a], decoded.regrets.data() + a * hands,
                                           hands);
                    // Neighbouring stored values lie one scale apart, so rounding to the nearest
                    // moves a regret by at most half of it: a row scale of 0.5 allows 0.25.
                    std::fill_n(decoded.slack.begin() + a * hands, hands, rowScale[a] / 2);
                }
                // Shrinks the scale list from one per block to one per action. With 2 actions and
                // 2 blocks, 4 floats become 2, and the append below writes only those.
                regretScales = rowScale;
                if (rowRegrets != nullptr) rowRegrets->push_back(std::move(decoded));
            }
            const auto append = [&](const void* data, std::size_t bytes) {
                const auto* p = static_cast<const unsigned char*>(data);
                body.insert(body.end(), p, p + bytes);
            };
            append(regretScales.data(), regretScales.size() * 4);
            append(sumScales.data(), sumScales.size() * 4);
            append(regrets.data(), regrets.size() * 2);
            append(sums.data(), sums.size() * 2);
        } else if ((flags & 1) != 0) {
            // A float record has two 4-byte floats per action and hand, copied unchanged: 2
            // actions of 40 hands take 640 bytes.
            copy(8 * actions * hands);
        }
        if ((flags & 2) != 0) copy(2 * hands);
        // The flags are written back last, through the saved offset, since body has grown since
        // the head was copied.
        body[head] = static_cast<unsigned char>(flags | extraFlags);
    }
    in.finish();
    SolutionHeader header = in.header();
    // Row scales make the body shorter than the source's, so the size has to be set again. The
    // rest of the header is carried over, including the iteration count and exploitability that
    // the tests compare after opening.
    header.rawBodyBytes = body.size();
    SolutionFileWriter out(to, header);
    out.write(body.data(), body.size());
    out.commit();
}

// Every decision node's regrets decoded, in body order (the tree must be 16-bit).
void collectRegrets(const GameNode& node, std::vector<std::vector<float>>& out) {
    // Visits a node before its children and skips nodes without a buffer. rewriteFullFile likewise
    // adds an entry only for records that carry a 16-bit buffer, which lets the two lists be
    // compared index by index.
    if (const auto* d = dynamic_cast<const PostFlopPlayerActionNode*>(&node)) {
        if (d->buffer() != nullptr) {
            const std::size_t actions = d->numberOfActions(), hands = d->numberOfHands();
            const std::size_t blocks = Kernels::regretScaleBlocks(hands);
            std::vector<float> regrets(actions * hands);
            for (std::size_t a = 0; a < actions; ++a) {
                for (std::size_t h = 0; h < hands; ++h) {
                    regrets[a * hands + h] = static_cast<float>(d->regrets16()[a * hands + h]) *
                                             d->regretScales()[a * blocks + h / Kernels::kRegretScaleBlock];
                }
            }
            out.push_back(std::move(regrets));
        }
        for (const GameNode* child : d->actionNodes()) collectRegrets(*child, out);
    } else if (const auto* c = dynamic_cast<const ChanceNode*>(&node)) {
        for (const auto& child : c->actionPtrs()) {
            if (child) collectRegrets(*child, out);
        }
    }
}

// Each test gets its own solver and directory. Within a test the one solver is used for both
// saving and opening, so anything needed for a later comparison must be copied before the next
// build or open.
class SolutionFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_solver.log().discardInfo(true);
        // The process id keeps test processes that run at the same time out of each other's files,
        // which share fixed names.
        m_dir = fs::temp_directory_path() / ("kestrune-solver-files-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        fs::remove_all(m_dir);
    }

    std::string path(const char* name) const { return (m_dir / name).string(); }

    // The count is a total and not an addition: after opening a file saved at iteration 6,
    // solveTo(11) runs five more.
    void solveTo(std::uint64_t iterations) { m_solver.solve(iterations, 0, /*vectorSwitch=*/true, {}); }

    // The caller supplies the spot because opening rebuilds the tree from it and then fills that
    // tree from the file. Only the isomorphism setting and the kind of the file come from the
    // header.
    void open(const std::string& file, const PostFlopStartingGameState& spot) {
        SolutionFileReader reader(file);
        m_solver.openSolution(reader, spot);
    }

    fs::path m_dir;
    Xoroshiro128Plus m_random{1, 2};
    // Declared after m_random, whose reference it receives: members are constructed in declaration
    // order and destroyed in reverse.
    PostFlopGTOSolver m_solver{testing::generatedEvaluator(), m_random};
};

TEST_F(SolutionFilesTest, AFullFileGivesBackEveryBufferBitForBit) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(modeName(compressed));
        m_solver.buildTree(turnSpot(compressed), /*useIsomorphism=*/true);
        solveTo(12);
        // Copied now, because opening the file below rebuilds the tree and the solved nodes are
        // gone by then.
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
        }
        EXPECT_EQ(m_solver.iterationCount(), 12u);
        // Exact equality is right for this double: the header carries the value itself and nothing
        // is measured again on opening.
        EXPECT_EQ(m_solver.exploitability(), exploitability);
        EXPECT_FALSE(m_solver.browseOnly());
    }
}

// The header's fingerprint of the tree shows a body written in the other storage mode before
// anything is built: the tree in memory stays as it was. A file without one (format version 1)
// shows it only while the body is read into the rebuilt tree, and leaves no tree.
TEST_F(SolutionFilesTest, ABodyInTheOtherStorageModeIsRefused) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(modeName(compressed));
        m_solver.buildTree(turnSpot(compressed), /*useIsomorphism=*/true);
        solveTo(2);
        m_solver.saveSolution(path("mode.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
        const std::vector<NodeState> before = snapshot(m_solver);
        EXPECT_THROW(open(path("mode.kestrune"), turnSpot(!compressed)), SolutionFileError);
        EXPECT_TRUE(sameTree(snapshot(m_solver), before));
        EXPECT_EQ(m_solver.iterationCount(), 2u);

        testing::downgradeToVersion1(path("mode.kestrune"));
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
            // The buffers are compared exactly, not within a tolerance, so the test also needs the
            // solve to be deterministic for a given starting state.
            EXPECT_EQ(resumed[i].buffer, straight[i].buffer);
        }
        EXPECT_EQ(m_solver.exploitability(), straightExploitability);
    }
}

TEST_F(SolutionFilesTest, ABrowseFileKeepsAverageStrategiesAndCannotResume) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(modeName(compressed));
        m_solver.buildTree(turnSpot(compressed), /*useIsomorphism=*/true);
        solveTo(15);
        const std::vector<NodeState> before = snapshot(m_solver);
        m_solver.saveSolution(path("full.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
        m_solver.saveSolution(path("browse.kestrune"), SolutionKind::BROWSE, "{}", "4.0.0");
        std::uint64_t bufferBytes = 0;
        // Against the state in floats, whatever the tree's mode.
        for (const NodeState& n : before) bufferBytes += n.average.size() * 2 * sizeof(float);
        // A full float state has two floats per average entry, one for the regret and one for the
        // strategy sum. The browse file must be at most a quarter of that.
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
                // Keeps the largest difference over all nodes, so the bound is checked once after
                // the loop.
                worst = std::max(worst, std::fabs(after[i].average[k] - before[i].average[k]));
            }
        }
        // 16-bit frequencies: half a unit of 1/65535 plus the float rounding of the division; a 16-bit
        // tree encodes the read frequencies once more, within half a step of 1/65535 of its row.
        EXPECT_LT(worst, compressed ? 4e-5f : 2e-5f);
        EXPECT_THROW(solveTo(20), std::invalid_argument);
        fs::remove(path("again.kestrune"));  // the previous mode's copy
        EXPECT_THROW(m_solver.saveSolution(path("again.kestrune"), SolutionKind::FULL, "{}", "4.0.0"),
                     std::invalid_argument);
        // The refusal must come before the writer is created, so that a rejected save leaves no
        // file at the target path.
        EXPECT_FALSE(fs::exists(path("again.kestrune")));
        m_solver.saveSolution(path("again.kestrune"), SolutionKind::BROWSE, "{}", "4.0.0");
        EXPECT_EQ(fs::file_size(path("again.kestrune")), fs::file_size(path("browse.kestrune")));
    }
}

// A file whose body belongs to another spot's tree (a valid checksum over another spot: one
// extra size, say) is refused from its header before anything is built or the tree in memory is
// touched; one without the fingerprint (format version 1) is refused as the body is read, and
// leaves no half tree behind.
TEST_F(SolutionFilesTest, ABodyOfAnotherSpotIsRefusedBeforeTheTreeIsTouched) {
    const PostFlopStartingGameState other =
        makeSpot({.board = kTurnBoard, .pot = 60, .stack = 200, .oop = {{0.5}, {1.0}, true}, .ip = {{0.66}, {}, true},
                  .oopHands = 30, .ipHands = 40});
    m_solver.buildTree(other, /*useIsomorphism=*/true);
    solveTo(3);
    m_solver.saveSolution(path("other.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
    m_solver.buildTree(turnSpot(), /*useIsomorphism=*/true);
    solveTo(3);
    m_solver.saveSolution(path("turn.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
    const std::vector<NodeState> before = snapshot(m_solver);
    bool readied = false;
    try {
        SolutionFileReader reader(path("turn.kestrune"));
        m_solver.openSolution(reader, other, {.ready = [&] { readied = true; }, .availableBytes = {}});
        FAIL() << "expected SolutionFileError";
    } catch (const SolutionFileError& e) {
        EXPECT_NE(std::string(e.what()).find("does not belong to the file's spot"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(readied) << "the hand table would have been made for nothing";
    EXPECT_TRUE(sameTree(snapshot(m_solver), before));
    EXPECT_NO_THROW(m_solver.saveSolution(path("kept.kestrune"), SolutionKind::FULL, "{}", "4.0.0"));
    EXPECT_EQ(testing::fileBytes(path("kept.kestrune")), testing::fileBytes(path("turn.kestrune")));

    // The file of that other spot opens into it, after the table's moment.
    SolutionFileReader good(path("other.kestrune"));
    m_solver.openSolution(good, other, {.ready = [&] { readied = true; }, .availableBytes = {}});
    EXPECT_TRUE(readied);
    EXPECT_EQ(m_solver.iterationCount(), 3u);

    testing::downgradeToVersion1(path("turn.kestrune"));
    try {
        open(path("turn.kestrune"), other);
        FAIL() << "expected SolutionFileError";
    } catch (const SolutionFileError& e) {
        EXPECT_NE(std::string(e.what()).find("does not match the spot's game tree"), std::string::npos) << e.what();
    }
    EXPECT_THROW(m_solver.rootNode(), std::runtime_error);
}

// A spot whose tree cannot fit is refused from its count, with the words of a build that runs out
// of memory, before anything is built; the tree in memory counts as free, since opening replaces it.
TEST_F(SolutionFilesTest, ATreeThatCannotFitIsRefusedBeforeAnythingIsBuilt) {
    m_solver.buildTree(turnSpot(), /*useIsomorphism=*/true);
    solveTo(2);
    m_solver.saveSolution(path("turn.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
    const std::uint64_t turnBytes = memoryEstimate(m_solver.buildCounters());
    const PostFlopStartingGameState small = makeSpot(testing::smallBetRaiseSpot(kTurnBoard, 12, 9));
    m_solver.buildTree(small, /*useIsomorphism=*/true);
    solveTo(1);
    const std::uint64_t smallBytes = memoryEstimate(m_solver.buildCounters());
    ASSERT_LT(smallBytes, turnBytes);
    const std::vector<NodeState> before = snapshot(m_solver);

    struct Case {
        const char* what;
        std::uint64_t available;
        bool fits;
    };
    const Case cases[] = {
        {"a byte short, the tree in memory counted", turnBytes - smallBytes - 1, false},
        {"just enough with the tree in memory", turnBytes - smallBytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool readied = false;
        SolutionFileReader reader(path("turn.kestrune"));
        const PostFlopGTOSolver::OpenSolutionOptions options{.ready = [&] { readied = true; },
                                                             .availableBytes = c.available};
        if (c.fits) {
            m_solver.openSolution(reader, turnSpot(), options);
            EXPECT_EQ(m_solver.iterationCount(), 2u);
        } else {
            try {
                m_solver.openSolution(reader, turnSpot(), options);
                FAIL() << "expected a refusal";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()).rfind("out of memory: the tree of the file's spot needs ", 0), 0u)
                    << e.what();
            }
            EXPECT_TRUE(sameTree(snapshot(m_solver), before));
        }
        EXPECT_EQ(readied, c.fits);
    }
}

// Files saved before regrets were scaled per block of hands hold one regret scale per action row.
// They open into today's layout with every regret within half a row step of what the file held,
// the same average strategies, and solving resumes from them.
TEST_F(SolutionFilesTest, AFileOfTheFirstSixteenBitLayoutOpensAndResumes) {
    m_solver.buildTree(turnSpot(true), /*useIsomorphism=*/true);
    solveTo(12);
    const std::vector<NodeState> before = snapshot(m_solver);
    const double exploitability = m_solver.exploitability();
    m_solver.saveSolution(path("blocks.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
    std::vector<DecodedRegrets> fileRegrets;
    // Besides writing the file, this collects the regrets that the row layout holds and the
    // permitted distance for each.
    rewriteFullFile(path("blocks.kestrune"), path("rows.kestrune"), /*rowScales=*/true, 0, &fileRegrets);

    open(path("rows.kestrune"), turnSpot(true));
    EXPECT_EQ(m_solver.iterationCount(), 12u);
    EXPECT_EQ(m_solver.exploitability(), exploitability);
    std::vector<std::vector<float>> opened;
    collectRegrets(m_solver.rootNode(), opened);
    ASSERT_EQ(opened.size(), fileRegrets.size());
    // Without this the loops below would pass on a tree that has no regrets at all.
    ASSERT_FALSE(opened.empty());
    for (std::size_t n = 0; n < opened.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(opened[n].size(), fileRegrets[n].regrets.size());
        for (std::size_t i = 0; i < opened[n].size(); ++i) {
            const float held = fileRegrets[n].regrets[i];
            // The small factor leaves room for float rounding on top of the half step.
            ASSERT_LE(std::fabs(opened[n][i] - held), fileRegrets[n].slack[i] * (1 + 1e-5f)) << i;
            // Together with the next check this fixes the sign: rounding may change the size of a
            // regret, but not turn a positive one into zero or a zero into something else.
            ASSERT_EQ(opened[n][i] > 0, held > 0) << i;
            ASSERT_EQ(opened[n][i] == 0, held == 0) << i;
        }
    }
    const std::vector<NodeState> after = snapshot(m_solver);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(after[i].average.size(), before[i].average.size());
        for (std::size_t k = 0; k < before[i].average.size(); ++k) {
            // The rewrite copies the strategy sums and their scales unchanged, so the averages
            // must agree even though the regrets were rounded.
            ASSERT_NEAR(after[i].average[k], before[i].average[k], 2e-5f) << k;
        }
    }
    solveTo(21);
    EXPECT_EQ(m_solver.iterationCount(), 21u);
    // The regrets were rounded, so the resumed run cannot be compared bit for bit with an unbroken
    // one. What is asked is that nine more iterations still bring the exploitability down.
    EXPECT_LT(m_solver.exploitability(), exploitability);
}

TEST_F(SolutionFilesTest, ABlockScaleFlagOutsideASixteenBitRecordIsRefused) {
    m_solver.buildTree(turnSpot(false), /*useIsomorphism=*/true);
    solveTo(2);
    m_solver.saveSolution(path("float.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
    // The records are copied as they are, apart from the extra bit: a float record with flags 1
    // becomes 9. The refusal can therefore only come from the flag.
    rewriteFullFile(path("float.kestrune"), path("stray.kestrune"), /*rowScales=*/false, 8);
    try {
        open(path("stray.kestrune"), turnSpot(false));
        FAIL() << "expected SolutionFileError";
    } catch (const SolutionFileError& e) {
        EXPECT_NE(std::string(e.what()).find("does not match the spot's game tree"), std::string::npos) << e.what();
    }
    EXPECT_THROW(m_solver.rootNode(), std::runtime_error);
}

// Files of the first format version, which carried each node's values after its buffer. The
// fixtures were written by that version: the turn spot below (isomorphism on) solved for 11
// iterations in float and in 16-bit storage, and a browse copy of the float one.
std::string firstVersionFile(const char* name) {
    // Built from the source directory, so the fixtures are found whatever the working directory of
    // the test run is.
    return std::string(KESTRUNE_SOURCE_DIR) + "/engine/api/testdata/" + name;
}

// Has to stay the spot the stored fixtures were solved for. A change to its sizes or hand counts
// would give a tree that their records no longer fit.
PostFlopStartingGameState firstVersionSpot(bool compressed) {
    auto spot = makeSpot(testing::smallBetRaiseSpot(kTurnBoard, 16, 16, /*oopAllIn=*/true));
    spot.setCompressedStorage(compressed);
    return spot;
}

TEST_F(SolutionFilesTest, FullFilesOfTheFirstFormatVersionOpenAndResume) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(modeName(compressed));
        const PostFlopStartingGameState spot = firstVersionSpot(compressed);
        SolutionFileReader reader(firstVersionFile(compressed ? "full-16bit-v1.kestrune" : "full-float-v1.kestrune"));
        const double recorded = reader.header().exploitability;
        m_solver.openSolution(reader, spot);
        EXPECT_FALSE(m_solver.browseOnly());
        EXPECT_EQ(m_solver.iterationCount(), 11u);
        EXPECT_EQ(m_solver.exploitability(), recorded);
        // Every node got the buffer the file holds for it: the strategies measure what the solve
        // measured after its eleventh iteration (the values in between were skipped, not read as
        // the next node's buffer).
        EXPECT_NEAR(testing::measureExploitability(m_solver), recorded, 1e-6 * recorded);
        const std::vector<NodeState> opened = snapshot(m_solver);

        // Saved again in today's format, the same learning state comes back.
        m_solver.saveSolution(path("again.kestrune"), SolutionKind::FULL, "{}", "4.0.0");
        solveTo(21);
        EXPECT_EQ(m_solver.iterationCount(), 21u);
        const double resumed = m_solver.exploitability();
        const std::vector<NodeState> resumedNodes = snapshot(m_solver);
        open(path("again.kestrune"), spot);
        const std::vector<NodeState> again = snapshot(m_solver);
        ASSERT_EQ(again.size(), opened.size());
        for (std::size_t i = 0; i < opened.size(); ++i) EXPECT_EQ(again[i].buffer, opened[i].buffer) << i;
        solveTo(21);
        EXPECT_EQ(m_solver.exploitability(), resumed);
        const std::vector<NodeState> againResumed = snapshot(m_solver);
        for (std::size_t i = 0; i < resumedNodes.size(); ++i)
            EXPECT_EQ(againResumed[i].buffer, resumedNodes[i].buffer) << i;
    }
}

TEST_F(SolutionFilesTest, BrowseFilesOfTheFirstFormatVersionOpenAndAnswerQueries) {
    open(firstVersionFile("full-float-v1.kestrune"), firstVersionSpot(false));
    // The full fixture supplies the reference averages, copied before the browse fixture replaces
    // the tree.
    const std::vector<NodeState> full = snapshot(m_solver);
    open(firstVersionFile("browse-v1.kestrune"), firstVersionSpot(false));
    EXPECT_TRUE(m_solver.browseOnly());
    const std::vector<NodeState> browse = snapshot(m_solver);
    ASSERT_EQ(browse.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        ASSERT_EQ(browse[i].average.size(), full[i].average.size()) << i;
        for (std::size_t k = 0; k < full[i].average.size(); ++k) {
            ASSERT_NEAR(browse[i].average[k], full[i].average[k], 2e-5f) << i << ", " << k;
        }
    }
    // Values come from the stored average strategies, as for any tree.
    AllHandsResultsVec_C root = getHandsFromNode_C(&m_solver, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(root.handResultCount, static_cast<std::uint64_t>(kNumCombinations));
    int inPlay = 0;
    for (int c = 0; c < kNumCombinations; ++c) {
        const HandResult_C& hand = root.handResults[c];
        // The result has an entry for each combination, including hands the player does not hold;
        // those have no matchup weight and are passed over.
        if (hand.matchupWeight <= 0) continue;
        ++inPlay;
        // What a hand takes from the pot of 60 less what it still puts in: at most the pot and
        // the opponent's whole stack, at least minus its own.
        EXPECT_GT(hand.values[0], -200.0);
        EXPECT_LT(hand.values[0], 260.0);
    }
    // All 16 hands of the spot must have been valued, which also shows that the bounds above were
    // really tested.
    EXPECT_EQ(inPlay, 16);
    // The result array belongs to the C interface and has to be handed back to it.
    deleteAllHandsResultsVec_C(&root);
}

// saveSolution asks for the root before anything else, so it throws before a writer exists and no
// file appears.
TEST_F(SolutionFilesTest, SavingNeedsATree) {
    EXPECT_THROW(m_solver.saveSolution(path("none.kestrune"), SolutionKind::FULL, "{}", "4.0.0"), std::runtime_error);
    EXPECT_FALSE(fs::exists(path("none.kestrune")));
}

}  // namespace
}  // namespace Kestrune
