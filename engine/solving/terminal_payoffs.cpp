#include "engine/solving/terminal_payoffs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "engine/solving/scratch_arena.h"

namespace Kestrune {
namespace {

struct alignas(128) CardSums {
    float total = 0;
    float cards[kDeckSize] = {};

    void add(std::uint16_t canonical, float reach) noexcept {
        const Hand& h = g_canonicalList[canonical];
        total += reach;
        cards[h[0] - 1] += reach;
        cards[h[1] - 1] += reach;
    }
    // Reach of the hands that share no card with canonical's two cards (its own copy removed twice).
    float without(std::uint16_t canonical) const noexcept {
        const Hand& h = g_canonicalList[canonical];
        return total - cards[h[0] - 1] - cards[h[1] - 1];
    }
};

// The card sums of every opponent entry of list. Entries go in turn to four partial sums, so the
// additions to the total and to a card that entries next to each other share do not wait on one
// another entry after entry; the partial sums are merged in one fixed order (the same input gives
// the same bits).
CardSums sumOfList(std::span<const HandStrengthStruct> list, const float* reach) noexcept {
    CardSums part[4];
    const std::size_t n = list.size();
    std::size_t m = 0;
    for (; m + 4 <= n; m += 4) {
        for (std::size_t k = 0; k < 4; ++k) part[k].add(list[m + k].canonicalIndex, reach[list[m + k].handIndex]);
    }
    for (std::size_t k = 0; m < n; ++m, ++k) part[k].add(list[m].canonicalIndex, reach[list[m].handIndex]);
    CardSums sums;
    sums.total = (part[0].total + part[1].total) + (part[2].total + part[3].total);
    for (int c = 0; c < kDeckSize; ++c) {
        sums.cards[c] = (part[0].cards[c] + part[1].cards[c]) + (part[2].cards[c] + part[3].cards[c]);
    }
    return sums;
}

float sameCombinationReach(const ReverseLookUp& opponentLookUp, const float* reach, std::uint16_t canonical) noexcept {
    const std::int16_t o = opponentLookUp[canonical];
    return o < 0 ? 0.0f : reach[o];
}

// amount x the compatible opponent reach of every traverser hand (a payoff that ignores strength).
void foldPayoff(float* result, std::span<const HandStrengthStruct> traverserList,
                std::span<const HandStrengthStruct> opponentList, const ReverseLookUp& opponentLookUp,
                const float* reach, float amount) {
    if (opponentList.empty()) return;
    // Adding a zero reach changes no sum, and a branch on it mispredicts on sparse ranges.
    const CardSums sums = sumOfList(opponentList, reach);
    if (sums.total == 0) return;
    for (const auto& e : traverserList) {
        result[e.handIndex] = (sameCombinationReach(opponentLookUp, reach, e.canonicalIndex) + sums.without(e.canonicalIndex)) * amount;
    }
}

// Rake of the pot a fold ends: the uncalled part of the last bet goes back first, so the rake
// applies to the matched pot only. Earlier streets were matched, so the difference of the two
// players' whole commitments is that uncalled part, also once the street's bets have moved into
// the pot on the way to a leaf below the fold.
float foldRake(const WalkPosition& position, float rake, float rakeCap) noexcept {
    const std::uint64_t total = position.pot + position.oopBet + position.ipBet;
    const std::uint64_t oop = position.oopBet + position.oopEarlier;
    const std::uint64_t ip = position.ipBet + position.ipEarlier;
    const std::uint64_t uncalled = oop > ip ? oop - ip : ip - oop;
    return rakeTaken(static_cast<float>(total - uncalled), rake, rakeCap);
}

// Chips a fold moves, from the traverser's side: minus what the folder loses, or plus what the
// opponent's fold gives up less the rake the winner pays.
double foldAmount(Player traverser, const WalkPosition& position, float rake, float rakeCap) noexcept {
    const std::uint64_t total = position.pot + position.oopBet + position.ipBet;
    const std::uint64_t v = traverser == OOP ? position.oopBet + position.oopEarlier : position.ipBet + position.ipEarlier;
    const std::uint64_t w = traverser == OOP ? position.ipBet + position.ipEarlier : position.oopBet + position.oopEarlier;
    const double t = static_cast<double>(total);
    if (position.traverserFolded) return -0.5 * (t + static_cast<double>(v) - static_cast<double>(w));
    return 0.5 * (t - static_cast<double>(v) + static_cast<double>(w)) -
           static_cast<double>(foldRake(position, rake, rakeCap));
}

// The rake a leaf takes, whoever wins it.
float leafRake(const WalkPosition& position, float rake, float rakeCap) noexcept {
    if (position.traverserFolded || position.opponentFolded) return foldRake(position, rake, rakeCap);
    return rakeTaken(static_cast<float>(position.pot + position.oopBet + position.ipBet), rake, rakeCap);
}

// amount x the compatible opponent reach of every traverser hand, summed over every way the rest
// of the board can come from a flop or a turn; see calculateFoldOverRemainingCards.
void spreadOverRemainingCards(float* result, const WalkPosition& position, const ReverseLookUp& traverserLookUp,
                              const ReverseLookUp& opponentLookUp, const float* opponentReach, double amount) {
    std::uint64_t dealt = 0;
    int cards = 0;
    for (const CardValue c : position.board) {
        if (!isRealCard(c)) continue;
        dealt |= std::uint64_t{1} << (c - 1);
        ++cards;
    }
    // Each runout carries the product of the chance factors the walk would apply on the way down.
    double weight;
    if (cards == 3) {
        weight = 45.0 * static_cast<double>(1.0f / 45) * 44.0 * static_cast<double>(1.0f / 44);
    } else if (cards == 4) {
        weight = 44.0 * static_cast<double>(1.0f / 44);
    } else {
        throw std::invalid_argument("a fold is spread over the remaining cards only from a flop or a turn");
    }
    const auto scaled = static_cast<float>(amount * weight);
    const auto blocked = [dealt](int j) {
        const Hand& h = g_canonicalList[j];
        return ((std::uint64_t{1} << (h[0] - 1)) | (std::uint64_t{1} << (h[1] - 1))) & dealt;
    };
    CardSums sums;
    for (int j = 0; j < kNumCombinations; ++j) {
        const std::int16_t o = opponentLookUp[j];
        if (o < 0 || blocked(j)) continue;
        const float x = opponentReach[o];
        if (x != 0) sums.add(static_cast<std::uint16_t>(j), x);
    }
    if (sums.total == 0) return;
    for (int j = 0; j < kNumCombinations; ++j) {
        const std::int16_t h = traverserLookUp[j];
        if (h < 0 || blocked(j)) continue;
        const auto canonical = static_cast<std::uint16_t>(j);
        result[h] = (sameCombinationReach(opponentLookUp, opponentReach, canonical) + sums.without(canonical)) * scaled;
    }
}

}  // namespace

float rakeTaken(float pot, float rake, float rakeCap) noexcept {
    return rakeCap == 0 ? rake * pot : rake * std::min(pot, rakeCap);
}

void calculateFoldOverRemainingCards(float* result, Player traverser, const WalkPosition& position,
                                     const ReverseLookUp& traverserLookUp, const ReverseLookUp& opponentLookUp,
                                     const float* opponentReach, float rake, float rakeCap) {
    spreadOverRemainingCards(result, position, traverserLookUp, opponentLookUp, opponentReach,
                             foldAmount(traverser, position, rake, rakeCap));
}

void calculateRakeOverRemainingCards(float* result, const WalkPosition& position, const ReverseLookUp& traverserLookUp,
                                     const ReverseLookUp& opponentLookUp, const float* opponentReach, float rake,
                                     float rakeCap) {
    spreadOverRemainingCards(result, position, traverserLookUp, opponentLookUp, opponentReach,
                             -static_cast<double>(foldRake(position, rake, rakeCap)));
}

void calculateShowdownTerminalNodeTwoPass(float* result, std::span<const HandStrengthStruct> traverserList,
                                          std::span<const HandStrengthStruct> opponentList,
                                          const float* opponentReach, float win, float lose) {
    if (traverserList.empty()) return;
    const std::size_t opponents = opponentList.size();
    CardSums below;
    std::size_t j = 0;
    for (const auto& e : traverserList) {
        while (j < opponents && opponentList[j].strength < e.strength) {
            below.add(opponentList[j].canonicalIndex, opponentReach[opponentList[j].handIndex]);
            ++j;
        }
        result[e.handIndex] = below.without(e.canonicalIndex) * win;
    }
    CardSums above;
    std::size_t k = opponents;
    for (auto it = traverserList.rbegin(); it != traverserList.rend(); ++it) {
        while (k > 0 && opponentList[k - 1].strength > it->strength) {
            above.add(opponentList[k - 1].canonicalIndex, opponentReach[opponentList[k - 1].handIndex]);
            --k;
        }
        result[it->handIndex] = above.without(it->canonicalIndex) * lose + result[it->handIndex];
    }
}

namespace {

// A fold valued in the same pass as a showdown: with the showdown's opponent reach (the walker
// folds) or with its own (the opponent folds: its reach below the fold differs from that below
// its call).
enum class Fold { None, SameReach, OwnReach };

struct FoldAlongside {
    float* result = nullptr;
    const float* reach = nullptr;  // Fold::OwnReach only
    double amount = 0;
};

template <Fold kFold>
void plannedSweep(float* result, std::span<const HandStrengthStruct> traverserList,
                  std::span<const HandStrengthStruct> opponentList, const std::uint16_t* plan,
                  const float* opponentReach, float win, float lose, const FoldAlongside& fold) {
    const std::size_t traversers = traverserList.size();
    if (traversers == 0) return;
    const std::size_t opponents = opponentList.size();
    // Running sums after each opponent entry taken: totals [0 .. n], card sums [1 .. 2n] (slot 0
    // reads 0 for a card no entry has touched yet). In double: the stronger hands' reach is a
    // difference of two such sums, which in float could lose the digits of a small remainder.
    // Two floats of room per double; the arena's arrays are 128-byte aligned.
    ScratchArray trails(2 * (3 * opponents + 2), /*zero=*/false);
    double* total = reinterpret_cast<double*>(trails.data());
    double* cards = total + opponents + 1;
    total[0] = cards[0] = 0;
    // Indexed by card value (slot 0 unused), so a card needs no offset on the way to its sum.
    alignas(128) double all[kDeckSize + 1] = {};
    alignas(128) double foldAll[kDeckSize + 1] = {};
    double sum = 0, foldSum = 0;
    const std::uint16_t* own = plan + traversers * ShowdownPlans::kStride;
    const std::uint16_t* entries = own + traversers * ShowdownPlans::kTraverserStride;
    for (std::size_t m = 0; m < opponents; ++m) {
        const std::uint16_t hand = entries[ShowdownPlans::kOpponentStride * m];
        const unsigned twoCards = entries[ShowdownPlans::kOpponentStride * m + 1];
        const unsigned c0 = twoCards & 0xFFu, c1 = twoCards >> 8;
        const float x = opponentReach[hand];
        sum += x;
        total[m + 1] = sum;
        cards[2 * m + 1] = all[c0] += x;
        cards[2 * m + 2] = all[c1] += x;
        if constexpr (kFold == Fold::OwnReach) {
            const float y = fold.reach[hand];
            foldSum += y;
            foldAll[c0] += y;
            foldAll[c1] += y;
        }
    }
    // An opponent that never plays this line (every reach 0: common once strategies turn pure,
    // about one sweep in fourteen on a flop spot) leaves every value 0.
    if (sum == 0 && (kFold != Fold::OwnReach || foldSum == 0)) {
        for (std::size_t i = 0; i < traversers; ++i) {
            const std::uint16_t hand = own[i * ShowdownPlans::kTraverserStride];
            result[hand] = 0;
            if constexpr (kFold != Fold::None) fold.result[hand] = 0;
        }
        return;
    }
    // The reach of the opponent's copy of the hand's own combination, 0 where it has none; read
    // at hand 0 either way (without a branch that the ranges make hard to predict), so only an
    // empty list needs a test.
    const auto sameCombination = [opponents](const float* reach, std::uint16_t hand) {
        if (opponents == 0) return 0.0;
        const float x = reach[hand == ShowdownPlans::kNoHand ? 0 : hand];
        return hand == ShowdownPlans::kNoHand ? 0.0 : static_cast<double>(x);
    };
    for (std::size_t i = 0; i < traversers; ++i) {
        const std::uint16_t* p = plan + i * ShowdownPlans::kStride;
        const std::uint16_t* t = own + i * ShowdownPlans::kTraverserStride;
        const std::uint16_t hand = t[0];
        const double weaker = total[p[0]] - cards[p[1]] - cards[p[2]];
        const double notStronger = total[p[3]] - cards[p[4]] - cards[p[5]];
        // The opponent's reach sharing no card with the hand, its own combination removed twice.
        const unsigned c0 = t[2] & 0xFFu, c1 = t[2] >> 8;
        const double others = sum - all[c0] - all[c1];
        result[hand] = static_cast<float>((others - notStronger) * lose + weaker * win);
        if constexpr (kFold == Fold::SameReach) {
            fold.result[hand] = static_cast<float>((sameCombination(opponentReach, t[1]) + others) * fold.amount);
        } else if constexpr (kFold == Fold::OwnReach) {
            const double foldOthers = foldSum - foldAll[c0] - foldAll[c1];
            fold.result[hand] = static_cast<float>((sameCombination(fold.reach, t[1]) + foldOthers) * fold.amount);
        }
    }
}

}  // namespace

void calculateShowdownTerminalNodeTwoPassPlanned(float* result, std::span<const HandStrengthStruct> traverserList,
                                                 std::span<const HandStrengthStruct> opponentList,
                                                 const std::uint16_t* plan, const float* opponentReach, float win,
                                                 float lose) {
    plannedSweep<Fold::None>(result, traverserList, opponentList, plan, opponentReach, win, lose, FoldAlongside{});
}

void calculateShowdownTerminalNodeThreePass(float* result, std::span<const HandStrengthStruct> traverserList,
                                            std::span<const HandStrengthStruct> opponentList,
                                            const ReverseLookUp& opponentLookUp, const float* opponentReach,
                                            float win, float lose, float tie) {
    if (opponentList.empty()) return;
    CardSums all;
    for (const auto& e : opponentList) {
        const float x = opponentReach[e.handIndex];
        if (x != 0) all.add(e.canonicalIndex, x);
    }
    if (all.total == 0 || traverserList.empty()) return;

    // Below: opponents weaker than the current strength; upTo: weaker or equal.
    CardSums below, upTo;
    std::size_t iBelow = 0, iUpTo = 0;
    std::int64_t previous = -1;
    const std::size_t opponents = opponentList.size();
    for (const auto& e : traverserList) {
        const std::uint32_t s = e.strength;
        if (static_cast<std::int64_t>(s) > previous) {
            if (iBelow < iUpTo) {
                below = upTo;
                iBelow = iUpTo;
            }
            while (iBelow < opponents && opponentList[iBelow].strength < s) {
                below.add(opponentList[iBelow].canonicalIndex, opponentReach[opponentList[iBelow].handIndex]);
                ++iBelow;
            }
            if (iUpTo < iBelow) {
                upTo = below;
                iUpTo = iBelow;
            }
            while (iUpTo < opponents && opponentList[iUpTo].strength == s) {
                upTo.add(opponentList[iUpTo].canonicalIndex, opponentReach[opponentList[iUpTo].handIndex]);
                ++iUpTo;
            }
            previous = s;
        }
        const float same = sameCombinationReach(opponentLookUp, opponentReach, e.canonicalIndex);
        const float beaten = below.without(e.canonicalIndex);
        const float upToSame = upTo.without(e.canonicalIndex);
        const float lost = all.without(e.canonicalIndex) - upToSame;
        // Multiply-adds, not library fma calls: without a fused instruction in the baseline target
        // a call per hand would cost more than the sweep itself.
        const float winAndTie = win * beaten + (upToSame - beaten + same) * tie;
        result[e.handIndex] = lose * lost + winAndTie;
    }
}

void calculateTerminalNode(float* result, Player traverser, const WalkPosition& position,
                           const ReverseLookUp& opponentLookUp, const float* opponentReach,
                           const HandStrengthTables& strengths, float rake, float rakeCap,
                           const ShowdownPlans* plans) {
    const CardValue turn = position.board[3];
    const CardValue river = position.board[4];
    if (!isRealCard(turn) || !isRealCard(river)) {
        throw std::invalid_argument("a leaf can only be valued on a complete board");
    }
    const Player opponent = traverser == OOP ? IP : OOP;
    const auto traverserList = strengths.cell(traverser, turn, river).list();
    const auto opponentList = strengths.cell(opponent, turn, river).list();
    const std::uint64_t total = position.pot + position.oopBet + position.ipBet;

    if (position.traverserFolded || position.opponentFolded) {
        foldPayoff(result, traverserList, opponentList, opponentLookUp, opponentReach,
                   static_cast<float>(foldAmount(traverser, position, rake, rakeCap)));
        return;
    }

    const auto t = static_cast<float>(total);
    // Each player's value counts from its half of the pot: the winner takes the other half less
    // the rake, the loser gives up its half, a split costs each half the rake.
    const float r = rakeTaken(t, rake, rakeCap);
    const float win = t * 0.5f - r;
    const float lose = t * -0.5f;
    if (rake == 0) {
        if (const std::uint16_t* plan = plans != nullptr ? plans->find(traverser, turn, river) : nullptr) {
            calculateShowdownTerminalNodeTwoPassPlanned(result, traverserList, opponentList, plan, opponentReach, win,
                                                        lose);
            return;
        }
        calculateShowdownTerminalNodeTwoPass(result, traverserList, opponentList, opponentReach, win, lose);
    } else {
        calculateShowdownTerminalNodeThreePass(result, traverserList, opponentList, opponentLookUp, opponentReach, win,
                                               lose, r * -0.5f);
    }
}

bool sharesShowdownPass(Player traverser, const WalkPosition& position, float rake, const ShowdownPlans* plans) {
    const CardValue turn = position.board[3];
    const CardValue river = position.board[4];
    return rake == 0 && plans != nullptr && isRealCard(turn) && isRealCard(river) &&
           plans->find(traverser, turn, river) != nullptr;
}

void calculateFoldAndShowdown(float* foldResult, const WalkPosition& foldPosition, const float* foldReach,
                              float* showdownResult, const WalkPosition& showdownPosition, const float* showdownReach,
                              Player traverser, const HandStrengthTables& strengths, const ShowdownPlans& plans) {
    const CardValue turn = showdownPosition.board[3];
    const CardValue river = showdownPosition.board[4];
    if (foldPosition.board != showdownPosition.board || foldPosition.traverserFolded == foldPosition.opponentFolded ||
        showdownPosition.traverserFolded || showdownPosition.opponentFolded) {
        throw std::invalid_argument("a fold and a showdown share a pass only on one board, one fold and one showdown");
    }
    const std::uint16_t* plan = isRealCard(turn) && isRealCard(river) ? plans.find(traverser, turn, river) : nullptr;
    if (plan == nullptr) throw std::invalid_argument("a fold and a showdown share a pass only where a plan exists");
    const Player opponent = traverser == OOP ? IP : OOP;
    const auto traverserList = strengths.cell(traverser, turn, river).list();
    const auto opponentList = strengths.cell(opponent, turn, river).list();
    const auto t = static_cast<float>(showdownPosition.pot + showdownPosition.oopBet + showdownPosition.ipBet);
    const FoldAlongside fold{foldResult, foldReach, foldAmount(traverser, foldPosition, 0, 0)};
    if (foldReach == showdownReach) {
        plannedSweep<Fold::SameReach>(showdownResult, traverserList, opponentList, plan, showdownReach, t * 0.5f,
                                      t * -0.5f, fold);
    } else {
        plannedSweep<Fold::OwnReach>(showdownResult, traverserList, opponentList, plan, showdownReach, t * 0.5f,
                                     t * -0.5f, fold);
    }
}

void calculateRakeTerminalNode(float* result, Player traverser, const WalkPosition& position,
                               const ReverseLookUp& opponentLookUp, const float* opponentReach,
                               const HandStrengthTables& strengths, float rake, float rakeCap) {
    const CardValue turn = position.board[3];
    const CardValue river = position.board[4];
    if (!isRealCard(turn) || !isRealCard(river)) {
        throw std::invalid_argument("a leaf can only be valued on a complete board");
    }
    const Player opponent = traverser == OOP ? IP : OOP;
    foldPayoff(result, strengths.cell(traverser, turn, river).list(), strengths.cell(opponent, turn, river).list(),
               opponentLookUp, opponentReach, -leafRake(position, rake, rakeCap));
}

}  // namespace Kestrune
