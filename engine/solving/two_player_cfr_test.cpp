// CFR and best response on small river spots whose showdown strengths are set by the test, so
// every value can be checked against a pair-by-pair reference.
#include "engine/solving/two_player_cfr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <memory>
#include <random>

#include <tbb/task_arena.h>

#include "engine/solving/node_operations.h"
#include "engine/solving/train.h"
#include "engine/solving/two_player_best_response.h"
#include "engine/solving/vector_kernels.h"
#include "engine/tree/cfr_node_buffer_memory_manager.h"
#include "engine/tree/post_flop_tree_builder.h"
#include "engine/base/log.h"
#include "engine/tree/terminal_node.h"

#include <iostream>

namespace Kestrune {
namespace {

// All five cards are out, so the trees hold no chance nodes and the pairwise reference needs to
// handle only decisions and leaves.
const std::vector<CardValue> kBoard = {aceHearts, jackHearts, tenDiamonds, eightDiamonds, queenHearts};

// Draws n distinct combinations that avoid the board, each with a random weight.
Range randomRange(std::mt19937& rng, int n) {
    const Board board = toBoard(kBoard);
    std::vector<int> free;
    for (int i = 0; i < kNumCombinations; ++i) {
        if (!isBlocked(g_canonicalList[i], board.data(), board.size())) free.push_back(i);
    }
    std::shuffle(free.begin(), free.end(), rng);
    // n may not exceed the unblocked combinations, 47 * 46 / 2 = 1081 on five board cards; beyond
    // that, resize would append index 0.
    free.resize(n);
    // Puts the shuffled picks back into canonical order.
    std::sort(free.begin(), free.end());
    // The lower bound keeps every weight well above zero, so each hand counts in the weighted
    // sums.
    std::uniform_real_distribution<float> w(0.2f, 1.0f);
    Range r;
    for (int i : free) r.push_back({g_canonicalList[i], w(rng)});
    return r;
}

// A built river spot with random strengths per combination.
struct RiverSpot {
    PostFlopStartingGameState state;
    std::unique_ptr<PostFlopPlayerActionNode> root = std::make_unique<PostFlopPlayerActionNode>(0);
    std::unique_ptr<HandStrengthTables> strengths = std::make_unique<HandStrengthTables>();
    ReverseLookUp lookUp[2];
    // Indexed by canonical combination and shared by both players. The strength tables and the
    // pairwise reference both read it, so they cannot disagree about who wins.
    std::vector<std::uint32_t> strengthOf = std::vector<std::uint32_t>(kNumCombinations);
    Range hands[2];

    enum class Showdowns { Random, OopAlwaysWins, AlwaysTie };

    // checksOnly: no bet is offered; OopAlwaysWins: every OOP combination beats every IP one;
    // AlwaysTie: every showdown is a split.
    RiverSpot(unsigned seed, int handsPerPlayer, double rake, double rakeCap, bool checksOnly = false,
              Showdowns showdowns = Showdowns::Random) {
        // All random draws come from this one generator in a fixed order, so the same seed gives
        // the same spot again.
        std::mt19937 rng(seed);
        const StreetOptions options = checksOnly ? StreetOptions{} : StreetOptions{{0.5, 1.0}, {1.0}, true};
        Range oop = randomRange(rng, handsPerPlayer);
        Range ip = randomRange(rng, handsPerPlayer);
        // With only 20 possible strengths, a range of more than 20 hands is sure to contain equal
        // ones, so ties get exercised too.
        std::uniform_int_distribution<std::uint32_t> s(1, 20);
        for (auto& v : strengthOf) v = s(rng);
        if (showdowns == Showdowns::AlwaysTie) std::fill(strengthOf.begin(), strengthOf.end(), 7u);
        if (showdowns == Showdowns::OopAlwaysWins) {
            // A combination has one strength for both players. If both ranges held it, the second
            // loop below would overwrite its 30 with 2 and OOP could lose or tie with it.
            std::erase_if(ip, [&](const RangeEntry& e) {
                return std::any_of(oop.begin(), oop.end(), [&](const RangeEntry& o) { return o.first == e.first; });
            });
            for (const auto& e : oop) strengthOf[canonicalIndex(e.first[0], e.first[1])] = 30;
            for (const auto& e : ip) strengthOf[canonicalIndex(e.first[0], e.first[1])] = 2;
        }
        // The local ranges are moved from here, so later code takes the hands from state.
        state = PostFlopStartingGameState(kBoard, 100, 150, rake, rakeCap, 0, 0, 0, std::move(oop), std::move(ip),
                                          {options, options, options}, {options, options, options});
        const auto lookUps = generateReverseLookUpIndexes(state);
        lookUp[0] = lookUps.first;
        lookUp[1] = lookUps.second;
        const Board board = toBoard(kBoard);
        for (int p = 0; p < 2; ++p) {
            hands[p] = handList(state.range(static_cast<Player>(p)), board);
            // Only the cell for this turn and river card is filled, as the board never changes.
            auto& cell = strengths->cell(static_cast<Player>(p), board[3], board[4]);
            cell.hands.allocate(kNumCombinations);
            for (std::size_t h = 0; h < hands[p].size(); ++h) {
                const auto j = canonicalIndex(hands[p][h].first[0], hands[p][h].first[1]);
                // h is the position in hands[p], the same index that result arrays and weights
                // use; j identifies the cards.
                cell.hands[cell.count++] = {strengthOf[j], j, static_cast<std::uint16_t>(h)};
            }
            // Orders the hands from weakest to strongest. Each entry carries its own hand index,
            // so sorting does not lose the link to the weights.
            std::stable_sort(cell.hands.begin(), cell.hands.begin() + cell.count,
                             [](const auto& a, const auto& b) { return a.strength < b.strength; });
        }
        FirstError error;
        std::atomic<bool> cancel{false};
        // The hand counts come from the lists built above, so the tree can only be built after
        // that loop.
        const TreeBuildOptions build{&error, &cancel, static_cast<std::uint16_t>(hands[0].size()),
                                     static_cast<std::uint16_t>(hands[1].size()), false, nullptr};
        PostFlopTreeBuilder::buildTree(build, root.get(), ActiveGameState(state));
        // A failed build is reported as a test failure, but the constructor still completes.
        EXPECT_FALSE(error.failed()) << error.message();
    }

    // Follows the order of hands[p], so entry h belongs to hand index h of the solver.
    std::vector<float> weights(int p) const {
        std::vector<float> w;
        for (const auto& e : hands[p]) w.push_back(e.second);
        return w;
    }
    std::uint16_t combo(int p, std::size_t h) const { return canonicalIndex(hands[p][h].first[0], hands[p][h].first[1]); }
};

double rakeOf(const RiverSpot& spot, double pot) {
    // The cap limits the pot that is raked, not the rake itself, and 0 means no cap. A rate of
    // 0.05 on a pot of 100 takes 5 without a cap and 0.2 with a cap of 4.
    const double cap = spot.state.rakeCap();
    return spot.state.rake() * (cap == 0 ? pot : std::min(pot, cap));
}

// Values by brute force: at leaves, every compatible pair is paid out one by one. With
// bestResponse the player picks its best action at its decisions, otherwise it plays its average
// strategy like the opponent (the value of the average profile).
std::vector<double> bruteForceValues(const RiverSpot& spot, int player, const GameNode* node, WalkPosition pos,
                                     const std::vector<double>& oppReach, bool bestResponse) {
    const int opp = 1 - player;
    const std::size_t n = spot.hands[player].size();
    std::vector<double> out(n, 0.0);
    if (const auto* d = dynamic_cast<const PostFlopPlayerActionNode*>(node)) {
        const std::size_t actions = d->numberOfActions();
        const std::size_t hands = d->numberOfHands();
        std::vector<float> avg(actions * hands, 0.0f);
        // Uses the solver's own average strategies, so a mismatch points to the walk or its
        // payoffs and not to different strategies.
        allAverageStrategies(*d, avg.data(), avg.size());
        const bool playerActs = d->playerIdx() == player;
        // Starting from minus infinity lets the maximum work when every action loses chips; a
        // start of 0 would hide such losses.
        if (playerActs && bestResponse) std::fill(out.begin(), out.end(), -std::numeric_limits<double>::infinity());
        for (std::size_t a = 0; a < actions; ++a) {
            // Copied afresh for each action, so a fold or bet does not leak into the next one.
            WalkPosition child = pos;
            const bool folds = d->actions()[a] == PostFlopActionsEnum::FOLD;
            (playerActs ? child.traverserFolded : child.opponentFolded) |= folds;
            // A nonzero bet replaces the player's earlier bet instead of adding to it, and zero
            // leaves it as it was.
            if (d->bets()[a] != 0) (d->playerIdx() == OOP ? child.oopBet : child.ipBet) = d->bets()[a];
            std::vector<double> reach = oppReach;
            if (!playerActs) {
                // Only the opponent's probabilities go into the reach. The player's own are
                // applied to the values on the way back.
                for (std::size_t o = 0; o < reach.size(); ++o) reach[o] *= avg[a * hands + o];
            }
            const auto v = bruteForceValues(spot, player, d->actionNodes()[a], child, reach, bestResponse);
            for (std::size_t h = 0; h < n; ++h) {
                // Values 3 and 5 become 5 for a best response. At the opponent's decisions the two
                // are added, since the reach was already split between the actions.
                if (playerActs && bestResponse) {
                    out[h] = std::max(out[h], v[h]);
                } else if (playerActs) {
                    out[h] += avg[a * hands + h] * v[h];
                } else {
                    out[h] += v[h];
                }
            }
        }
        return out;
    }
    // On a full board whatever is not a decision must be a leaf.
    EXPECT_NE(dynamic_cast<const TerminalNode*>(node), nullptr);
    const double total = static_cast<double>(pos.pot + pos.oopBet + pos.ipBet);
    const double mine = static_cast<double>(player == OOP ? pos.oopBet : pos.ipBet);
    const double theirs = static_cast<double>(player == OOP ? pos.ipBet : pos.oopBet);
    const double showdownRake = rakeOf(spot, total);
    // With a pot of 100 and an unanswered bet of 50, the total is 150 but only 100 is raked.
    const double foldRake = rakeOf(spot, total - std::abs(mine - theirs));  // the uncalled bet goes back
    for (std::size_t h = 0; h < n; ++h) {
        for (std::size_t o = 0; o < oppReach.size(); ++o) {
            // Two hands that share a card cannot be dealt together, so the pair contributes
            // nothing.
            if (handsOverlap(spot.hands[player][h].first, spot.hands[opp][o].first)) continue;
            double pay;
            if (pos.traverserFolded) {
                // Each player is taken to own half of the starting pot. Folding to a bet of 50
                // into 100 costs (150 + 0 - 50) / 2 = 50.
                pay = -(total + mine - theirs) / 2;
            } else if (pos.opponentFolded) {
                // The mirror case: the bettor has 50 in, so (150 - 50 + 0) / 2 = 50 is won, less
                // the rake.
                pay = (total - mine + theirs) / 2 - foldRake;
            } else {
                const auto a = spot.strengthOf[spot.combo(player, h)], b = spot.strengthOf[spot.combo(opp, o)];
                // With a total of 200 and a rake of 10, the winner gets 90, the loser -100, and in
                // a tie each gets -5. Either way the two payoffs add up to minus the rake.
                pay = a > b ? total / 2 - showdownRake : (a < b ? -total / 2 : -showdownRake / 2);
            }
            out[h] += oppReach[o] * pay;
        }
    }
    return out;
}

std::vector<double> bruteForceBestResponse(const RiverSpot& spot, int player, const GameNode* node, WalkPosition pos,
                                           const std::vector<double>& oppReach) {
    return bruteForceValues(spot, player, node, pos, oppReach, true);
}

// Holds what outlives a single training call: node buffers, iteration count and last measurement.
// Reusing it with the same spot therefore resumes the solve.
struct Solved {
    Solved() {
        log.discardInfo(true);
        memory.buffers.initialize(64u << 20);
    }
    // Declared before memory, which is constructed with its address; members are built in this
    // order and destroyed in reverse.
    LogSink log;
    NodeMemory memory{&log};
    std::atomic<double> exploitability{kExploitabilityNotMeasured};
    std::atomic<bool> exited{true}, stop{false};
    std::atomic<std::uint64_t> iteration{0};
};

// Fills in the training inputs from the spot and from s, then runs. A second call with the same
// pair carries on from the stored count and buffers.
void solve(RiverSpot& spot, Solved& s, std::uint64_t iterations, float target = 0, bool vectorSwitch = false) {
    // Two threads, so the tasks of a walk can really overlap.
    tbb::task_arena arena(2);
    TrainInputs in;
    in.arena = &arena;
    in.root = spot.root.get();
    in.memory = &s.memory;
    in.log = &s.log;
    in.maxIterations = iterations;
    in.target = target;
    in.startingState = &spot.state;
    in.oopLookUp = &spot.lookUp[0];
    in.ipLookUp = &spot.lookUp[1];
    in.strengths = spot.strengths.get();
    in.totalMatchupWeight = calculateCombinations(spot.state);
    in.exploitability = &s.exploitability;
    in.exited = &s.exited;
    in.stop = &s.stop;
    in.iteration = &s.iteration;
    in.vectorSwitch = vectorSwitch;
    train(in);
}

// Each spot's Solved holds its own node buffer block.
class CFRRiver : public ::testing::Test {};

std::vector<double> toDouble(const std::vector<float>& v) { return {v.begin(), v.end()}; }

// Compares every hand's best-response value with the pairwise reference, for both players.
TEST_F(CFRRiver, BestResponseMatchesPairwiseReference) {
    struct Case {
        const char* name;
        double rake;
        double rakeCap;
        std::uint64_t iterations;
    };
    // With zero iterations nothing has been trained and the averages are uniform, which tests the
    // walk without the CFR updates. The other cases use uneven averages, with the rake capped,
    // uncapped or absent.
    for (const Case& c : {Case{"uniform strategies, no rake", 0, 0, 0}, Case{"after training, no rake", 0, 0, 7},
                          Case{"after training, capped rake", 0.05, 4, 7}, Case{"rake without cap", 0.05, 0, 3}}) {
        SCOPED_TRACE(c.name);
        RiverSpot spot(21, 25, c.rake, c.rakeCap);
        Solved solved;
        if (c.iterations > 0) solve(spot, solved, c.iterations);
        FirstError error;
        for (int p = 0; p < 2; ++p) {
            const auto oppWeights = spot.weights(1 - p);
            // Isomorphism is null since no card is left to deal. The fields left out keep their
            // defaults: no showdown plans and the BestResponse goal.
            BestResponseWalk walk{static_cast<Player>(p), spot.hands[p].size(), spot.hands[1 - p].size(),
                                  &spot.lookUp[p], &spot.lookUp[1 - p], spot.strengths.get(), nullptr,
                                  static_cast<float>(c.rake), static_cast<float>(c.rakeCap), false, &error};
            // The walk requires a zero-filled result.
            std::vector<float> result(spot.hands[p].size(), 0.0f);
            TwoPlayerBestResponse::findBestResponse(walk, result.data(), spot.root.get(), WalkPosition::root(spot.state),
                                                    oppWeights.data());
            const auto expected = bruteForceBestResponse(spot, p, spot.root.get(), WalkPosition::root(spot.state),
                                                         toDouble(oppWeights));
            for (std::size_t h = 0; h < result.size(); ++h) {
                // A fixed part covers values near zero and a relative part the float rounding of
                // large ones: for an expected 100 the margin is 0.001 + 0.01 = 0.011.
                EXPECT_NEAR(result[h], expected[h], 1e-3 + 1e-4 * std::abs(expected[h])) << "player " << p << " hand " << h;
            }
        }
        // The walk does not throw, so a failure inside it would show up only here.
        EXPECT_FALSE(error.failed()) << error.message();
    }
}

TEST_F(CFRRiver, ExploitabilityIsHalfTheBestResponseSumWithoutRake) {
    RiverSpot spot(5, 20, 0, 0);
    Solved solved;
    solve(spot, solved, 11);
    EXPECT_EQ(solved.iteration.load(), 11u);
    // Without rake the two average values cancel, so the best responses alone give the expected
    // figure.
    double after = 0;
    for (int p = 0; p < 2; ++p) {
        const auto w = spot.weights(p);
        const auto br = bruteForceBestResponse(spot, p, spot.root.get(), WalkPosition::root(spot.state), toDouble(spot.weights(1 - p)));
        // The reference values already include the opponent's weights; the player's own are
        // applied here.
        for (std::size_t h = 0; h < w.size(); ++h) after += w[h] * br[h];
    }
    // The measurement at t = 10 ran after that iteration's walks, against the strategies as they
    // are now: exploitability (% of the pot of 100) is half the weighted best-response sum over M.
    EXPECT_NEAR(solved.exploitability.load(), std::abs(after / calculateCombinations(spot.state) / 2), 1e-3);
}

TEST_F(CFRRiver, ExploitabilityFallsTowardsZero) {
    for (double rake : {0.0, 0.05}) {
        SCOPED_TRACE(rake);
        RiverSpot spot(9, 40, rake, 3);
        Solved solved;
        // A single iteration supplies the starting figure that the later one is compared with.
        solve(spot, solved, 1);
        const double first = solved.exploitability.load();
        // Resumes the same solve, now with a target, so it should end before the limit of 2000.
        solve(spot, solved, 2000, 0.3f);
        EXPECT_LT(solved.exploitability.load(), 0.3 + 0.01);
        EXPECT_LT(solved.exploitability.load(), first / 5);
        // Shows that the target ended the run and not the iteration limit.
        EXPECT_LT(solved.iteration.load(), 2000u);
        EXPECT_TRUE(solved.exited.load());
    }
}

TEST_F(CFRRiver, VectorAndScalarKernelsSolveAlike) {
    // The forms differ only by rounding (fused multiply-adds), so early measurements agree closely;
    // later the two runs take slightly different paths to the same equilibrium.
    double early[2], late[2];
    // Each form gets a fresh spot from the same seed, so both start from identical ranges and
    // strengths.
    for (const bool vectorSwitch : {false, true}) {
        RiverSpot spot(13, 30, 0.05, 5);
        Solved solved;
        // The first call gives the early measurement, and the next one continues the same solve
        // for the late one.
        solve(spot, solved, 11, 0, vectorSwitch);
        early[vectorSwitch] = solved.exploitability.load();
        solve(spot, solved, 301, 0, vectorSwitch);
        late[vectorSwitch] = solved.exploitability.load();
    }
    EXPECT_NEAR(early[1], early[0], 1e-4 * early[0]);
    // The late figures are only bounded, not compared with each other, because the paths may have
    // drifted apart.
    EXPECT_LT(late[0], 0.1);
    EXPECT_LT(late[1], 0.1);
}

TEST_F(CFRRiver, EveryForcedKernelTargetSolvesAsTheScalarForms) {
    // As above, for each target KESTRUNE_TARGET can force here: a wrong body in one target's
    // kernels would show in the early measurement.
    const auto measureAfter11 = [](bool vectorSwitch) {
        RiverSpot spot(13, 30, 0.05, 5);
        Solved solved;
        solve(spot, solved, 11, 0, vectorSwitch);
        return solved.exploitability.load();
    };
    const double scalar = measureAfter11(false);
    for (const std::string& name : kernelTargetNames()) {
        if (!kernelTargetProblem(name).empty()) continue;
        SCOPED_TRACE(name);
        forceKernelTarget(name);
        const double forced = measureAfter11(true);
        forceKernelTarget("");
        EXPECT_NEAR(forced, scalar, 1e-4 * scalar);
    }
}

// Builds the inputs by hand instead of using solve, because it needs the progress callback and
// changes the limits between runs.
TEST_F(CFRRiver, IterationLimitStopAndResume) {
    RiverSpot spot(3, 15, 0, 0);
    Solved solved;
    std::vector<std::pair<std::optional<double>, bool>> reports;
    tbb::task_arena arena(2);
    TrainInputs in;
    in.arena = &arena;
    in.root = spot.root.get();
    in.memory = &solved.memory;
    in.log = &solved.log;
    in.maxIterations = 25;
    in.startingState = &spot.state;
    in.oopLookUp = &spot.lookUp[0];
    in.ipLookUp = &spot.lookUp[1];
    in.strengths = spot.strengths.get();
    in.totalMatchupWeight = calculateCombinations(spot.state);
    in.exploitability = &solved.exploitability;
    in.exited = &solved.exited;
    in.stop = &solved.stop;
    in.iteration = &solved.iteration;
    // Keeps a copy of each report, so both their number and their contents can be checked after
    // train returns.
    in.callback = [&](const SolveProgress& p) { reports.emplace_back(p.exploitability, p.finished); };
    train(in);
    EXPECT_EQ(solved.iteration.load(), 25u);
    // An assertion, since the lines below index into reports.
    ASSERT_EQ(reports.size(), 26u);  // one before every iteration, one at the end
    EXPECT_TRUE(reports.back().second);
    EXPECT_EQ(reports[0].first, std::nullopt) << "nothing measured yet";
    EXPECT_TRUE(reports[1].first.has_value());  // measured at t = 0

    // A stop request ends the loop before the next iteration; the count is kept for a resume.
    solved.stop.store(true);
    // The limit is changed from 25 to 0, so reaching the earlier limit cannot be what ends this
    // run.
    in.maxIterations = 0;
    // Cleared so that the next count covers only the following call.
    reports.clear();
    train(in);
    EXPECT_EQ(solved.iteration.load(), 25u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].second);

    // A target that is already met runs nothing and reports at once.
    solved.stop.store(false);
    // One above the last measurement, so the target is met before anything runs.
    in.target = static_cast<float>(solved.exploitability.load() + 1);
    reports.clear();
    train(in);
    EXPECT_EQ(solved.iteration.load(), 25u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, true);
}

TEST_F(CFRRiver, WalkFailuresBecomeTheSolverError) {
    RiverSpot spot(3, 15, 0, 0);
    Solved solved;
    // Undoes the initialisation done by the constructor of Solved.
    solved.memory.buffers.shutdown();  // no block: the first buffer allocation fails
    EXPECT_THROW(
        {
            try {
                // The inner block checks the message and then rethrows. Without the rethrow the
                // outer expectation would see no exception and fail.
                solve(spot, solved, 3);
            } catch (const std::runtime_error& e) {
                // The generic error carries what the walk ran into.
                const std::string what = e.what();
                // rfind with position 0 can match only at the start, so this tests the prefix.
                EXPECT_EQ(what.rfind("Solver has thrown an error: ", 0), 0u) << what;
                EXPECT_NE(what.find("bad_alloc"), std::string::npos) << what;
                throw;
            }
        },
        std::runtime_error);
    // The run must be marked as ended even though train threw, and the iteration that failed must
    // not be counted.
    EXPECT_TRUE(solved.exited.load());
    EXPECT_EQ(solved.iteration.load(), 0u);
}

// The figure is half of (BR0 - V0) + (BR1 - V1) with V the values of the average strategies the
// best responses answer, not of the strategies the last walks played: with rake the two profiles
// pay different rake.
TEST_F(CFRRiver, ExploitabilityIsMeasuredAgainstTheAverageProfile) {
    struct Case {
        const char* name;
        double rake, rakeCap;
        std::uint64_t iterations;
    };
    // Counts of 11 and 21 make the last iterations t = 10 and t = 20, where a measurement is
    // taken.
    for (const Case& c : {Case{"no rake", 0, 0, 11}, Case{"rake 5 %, no cap", 0.05, 0, 11},
                          Case{"rake 10 %, cap 40", 0.1, 40, 21}}) {
        SCOPED_TRACE(c.name);
        RiverSpot spot(17, 20, c.rake, c.rakeCap);
        Solved solved;
        solve(spot, solved, c.iterations);  // measured in the last iteration, after its walks
        double gap = 0;
        for (int p = 0; p < 2; ++p) {
            const auto w = spot.weights(p);
            const auto oppWeights = toDouble(spot.weights(1 - p));
            const WalkPosition root = WalkPosition::root(spot.state);
            // Both calls use the same tree, reach and averages. They differ only in whether the
            // player maximises or plays its average.
            const auto best = bruteForceValues(spot, p, spot.root.get(), root, oppWeights, true);
            const auto average = bruteForceValues(spot, p, spot.root.get(), root, oppWeights, false);
            // Adds up the gain of both players. With rake the average values no longer cancel, so
            // they have to be subtracted for each player.
            for (std::size_t h = 0; h < w.size(); ++h) gap += w[h] * (best[h] - average[h]);
        }
        const double expected = gap / calculateCombinations(spot.state) / 2;  // % of the pot of 100
        EXPECT_NEAR(solved.exploitability.load(), expected, 1e-3 + 1e-3 * expected);
    }
}

TEST_F(CFRRiver, AlwaysATieWithRakeNobodyBets) {
    // Every showdown is a split: a called bet only makes the raked pot bigger, so at equilibrium
    // both check and each loses half the rake of the pot of 100 (R = 5).
    RiverSpot spot(6, 15, 0.05, 0, /*checksOnly=*/false, RiverSpot::Showdowns::AlwaysTie);
    Solved solved;
    solve(spot, solved, 401, 0.05f);
    EXPECT_LT(solved.exploitability.load(), 0.05 + 0.01);
    auto* root = spot.root.get();
    const std::size_t actions = root->numberOfActions();
    const std::size_t hands = root->numberOfHands();
    // The sums below read the first row of avg as the checking probability, so the order of
    // actions is asserted first.
    ASSERT_EQ(root->actions()[0], PostFlopActionsEnum::CHECK);
    std::vector<float> avg(actions * hands);
    allAverageStrategies(*root, avg.data(), avg.size());
    const auto weights = spot.weights(OOP);
    double betting = 0, total = 0;
    for (std::size_t h = 0; h < hands; ++h) {
        // avg[h] lies in the row of action 0, so 1 - avg[h] is the chance of betting. A hand of
        // weight 0.5 that checks 98 % of the time adds 0.01.
        betting += weights[h] * (1 - avg[h]);
        total += weights[h];
    }
    // Weighted by range, less than 2 % of the hands may still bet; training stops at a target, so
    // some betting can remain.
    EXPECT_LT(betting / total, 0.02);
}

// Two actions and three hands make 6 entries, the one size that every call should accept.
TEST(NodeOperations, SizesAreChecked) {
    NodeMemory memory;
    memory.buffers.initialize(1u << 20);
    PostFlopPlayerActionNode node(0);
    node.addTerminalNode(PostFlopActionsEnum::CHECK, 0);
    node.addTerminalNode(PostFlopActionsEnum::BET, 10);
    node.setNumberOfHands(3);
    std::vector<float> out(6, 0.0f);
    // Runs before a buffer exists, which shows that averages can be read from a node that was
    // never visited.
    allAverageStrategies(node, out.data(), out.size());
    for (float v : out) EXPECT_EQ(v, 0.5f);  // before any iteration: uniform
    node.allocateBuffer(memory.buffers, &memory.tracker);
    // Sizes 5 and 4 are too short and 7 is too long. The array holds only 6 floats, so the size
    // has to be rejected before any entry is read.
    EXPECT_THROW(allStrategies(node, out.data(), 5, false), std::runtime_error);
    EXPECT_THROW(updateAllRegrets(node, out.data(), 7, discountParamsFor(2), false), std::runtime_error);
    EXPECT_THROW(updateAllStrategySums(node, out.data(), 4, discountParamsFor(2), false), std::runtime_error);
}

}  // namespace
}  // namespace Kestrune
