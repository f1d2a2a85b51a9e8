/*
 * Computes matchup weights, showdown equities and equity realisation from both players' reach,
 * using running sums per card instead of comparing every pair of hands. matchupWeights supplies
 * the reach each hand can actually face. equityInternal adds won minus lost reach for one runout,
 * and getEquities calls it for each possible runout, divides by the matchup weight and shifts the
 * outcome by one half. getEQR then relates EVs to those equities. Strength entries carry both
 * indexes: the canonical one reads weights and cards, the hand index addresses the accumulator.
 */
#include "engine/results/node_equities.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace Kestrune {
namespace {

// Won minus lost reach, divided by the compatible reach, lies between -1 and 1. Half of it plus
// 0.5 is the equity, and ties need no term of their own: beating 6 of 10, losing to 2 and tying 2
// gives 0.5 + 0.5 x 4 / 10 = 0.7, the same as (6 + 1) / 10.
constexpr double kRiverScale = 0.5;
// Two hands and a four-card board leave 52 - 8 = 44 rivers. On the flop 45 cards are left, which
// makes 45 x 44 / 2 = 990 unordered pairs. The divisor counts the runouts open to one matchup, not
// the larger number the loops visit.
constexpr double kTurnScale = 1.0 / 88.0;     // 0.5 / 44 rivers per matchup
constexpr double kFlopScale = 1.0 / 1980.0;   // 0.5 / 990 turn-river pairs per matchup

// Below this an equity, or a compatible weight relative to the opponent's whole weight, is a
// rounding residue of sums that cancel, not a value: it counts as 0, so that nothing is divided by it.
constexpr double kResidue = 1e-9;

std::size_t handCount(const ReverseLookUp& lookUp) {
    return static_cast<std::size_t>(std::count_if(lookUp.begin(), lookUp.end(), [](std::int16_t h) { return h != -1; }));
}

bool holdsCard(const Hand& hand, CardValue card) { return card != NUM_OF_CARDS && (hand[0] == card || hand[1] == card); }

// Running opponent reach of one sweep: the total and the part of it on each card, in double so
// that sums over many runouts do not depend on the order the cards come in.
struct SweepTotals {
    double total = 0;
    // Cards are numbered from 1, hence the extra slot.
    std::array<double, kDeckSize + 1> perCard{};

    void add(const HandStrengthStruct& entry, double weight) {
        const Hand& hand = g_canonicalList[entry.canonicalIndex];
        total += weight;
        perCard[hand[0]] += weight;
        perCard[hand[1]] += weight;
    }
    // Reach of the hands passed so far that share no card with hand.
    double compatibleWith(const Hand& hand) const { return total - perCard[hand[0]] - perCard[hand[1]]; }
};

}  // namespace

MatchupWeights matchupWeights(const Board& solverBoard, const ReachWeights& oop, const ReachWeights& ip,
                              const std::pair<ReverseLookUp, ReverseLookUp>& lookUps) {
    const CardValue turn = solverBoard[3];
    const CardValue river = solverBoard[4];
    // Only the turn and river are tested, so the lookups themselves must leave out hands that hold
    // a flop card.
    const auto dead = [&](const Hand& hand) { return holdsCard(hand, turn) || holdsCard(hand, river); };
    const std::array<const ReverseLookUp*, 2> lookUp = {&lookUps.first, &lookUps.second};
    const std::array<const ReachWeights*, 2> weights = {&oop, &ip};

    struct Sums {
        double total = 0;
        std::array<double, kDeckSize + 1> perCard{};
    };
    std::array<Sums, 2> sums;
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < kNumCombinations; ++c) {
            const Hand& hand = g_canonicalList[c];
            if ((*lookUp[p])[c] == -1 || dead(hand)) continue;
            const double w = (*weights[p])[c];
            sums[p].total += w;
            sums[p].perCard[hand[0]] += w;
            sums[p].perCard[hand[1]] += w;
        }
    }

    MatchupWeights out;
    for (int p = 0; p < 2; ++p) {
        const int q = 1 - p;
        // The size is the number of listed combinations, so hand indexes must run from 0 without
        // gaps; one beyond the size makes at() below throw.
        out.compatible[p].assign(handCount(*lookUp[p]), 0.0);
        out.matchup[p].assign(handCount(*lookUp[p]), 0.0);
        for (int c = 0; c < kNumCombinations; ++c) {
            const std::int16_t h = (*lookUp[p])[c];
            const Hand& hand = g_canonicalList[c];
            if (h == -1 || dead(hand)) continue;
            // The opponent's identical combination sits in the sums of both cards and is
            // subtracted twice, so it is added back once. With a total of 10, 3 on the first card,
            // 2 on the second and 1 on the identical combination, 1 + 10 - 3 - 2 = 6 remains.
            const double same = (*lookUp[q])[c] != -1 ? (*weights[q])[c] : 0.0;
            const double compatible = same + sums[q].total - sums[q].perCard[hand[0]] - sums[q].perCard[hand[1]];
            // The limit scales with the opponent's total, so small reach deep in the tree is not
            // mistaken for rounding. A total of 0 also ends here, leaving both entries at 0.
            if (compatible <= kResidue * sums[q].total) continue;
            const auto i = static_cast<std::size_t>(h);
            out.compatible[p].at(i) = compatible;
            out.matchup[p].at(i) = (*weights[p])[c] * compatible;
        }
    }
    return out;
}

// Both lists must be in ascending order of strength: each opponent cursor moves in one direction
// only, so an entry out of order would be missed or counted for the wrong hands.
void equityInternal(double* acc, const ReachWeights& opponentWeights, const HandStrengthTables& strengths,
                    Player player, CardValue turn, CardValue river, double scale) {
    const auto own = strengths.cell(player, turn, river).list();
    const auto opponent = strengths.cell(player == OOP ? IP : OOP, turn, river).list();

    SweepTotals weaker;
    std::size_t next = 0;
    for (const HandStrengthStruct& entry : own) {
        // The strict comparison keeps equal strengths out of this sweep, and the mirrored one
        // below does the same, so a tie adds nothing on either side.
        while (next < opponent.size() && opponent[next].strength < entry.strength) {
            weaker.add(opponent[next], opponentWeights[opponent[next].canonicalIndex]);
            ++next;
        }
        // No identical combination has to be added back here, unlike in matchupWeights: it ties
        // with the hand itself and so is never among the weaker or stronger ones.
        const double beaten = weaker.compatibleWith(g_canonicalList[entry.canonicalIndex]);
        acc[entry.handIndex] += beaten * scale;
    }

    SweepTotals stronger;
    std::size_t remaining = opponent.size();
    // The index is tested before it is decremented, so entry 0 is still visited and an empty list
    // runs no pass.
    for (std::size_t i = own.size(); i-- > 0;) {
        const HandStrengthStruct& entry = own[i];
        while (remaining > 0 && opponent[remaining - 1].strength > entry.strength) {
            --remaining;
            stronger.add(opponent[remaining], opponentWeights[opponent[remaining].canonicalIndex]);
        }
        const double losing = stronger.compatibleWith(g_canonicalList[entry.canonicalIndex]);
        acc[entry.handIndex] -= losing * scale;
    }
}

std::array<AlignedDynamicFixedArray<float>, 2> computeNormalizedWeights(const Board& solverBoard,
                                                                       const ReachWeights& oop,
                                                                       const ReachWeights& ip,
                                                                       const std::pair<ReverseLookUp, ReverseLookUp>& lookUps) {
    const auto weights = matchupWeights(solverBoard, oop, ip, lookUps).matchup;
    std::array<AlignedDynamicFixedArray<float>, 2> out;
    for (int p = 0; p < 2; ++p) {
        out[p].allocate(weights[p].size());
        for (std::size_t h = 0; h < weights[p].size(); ++h) out[p][h] = static_cast<float>(weights[p][h]);
    }
    return out;
}

AlignedDynamicFixedArray<float> getEquities(Player player, const Board& solverBoard, std::size_t hands,
                                            const ReachWeights& oop, const ReachWeights& ip,
                                            const EquityTables& tables) {
    // This computes both players' weights and uses one. A caller that wants equities for both can
    // compute them once and use the overload below.
    const MatchupWeights weights = matchupWeights(solverBoard, oop, ip, tables.reverseLookUps);
    return getEquities(player, solverBoard, hands, oop, ip, tables, weights.matchup[player]);
}

AlignedDynamicFixedArray<float> getEquities(Player player, const Board& solverBoard, std::size_t hands,
                                            const ReachWeights& oop, const ReachWeights& ip, const EquityTables& tables,
                                            const std::vector<double>& normalisers) {
    const ReachWeights& own = player == OOP ? oop : ip;
    const ReachWeights& opponent = player == OOP ? ip : oop;
    std::vector<double> acc(hands, 0.0);
    const auto onBoard = [&](int card) {
        return std::find(solverBoard.begin(), solverBoard.end(), static_cast<CardValue>(card)) != solverBoard.end();
    };

    if (solverBoard[4] != NUM_OF_CARDS) {
        equityInternal(acc.data(), opponent, tables.strengths, player, solverBoard[3], solverBoard[4], kRiverScale);
    } else if (solverBoard[3] != NUM_OF_CARDS) {
        for (int river = 1; river <= kDeckSize; ++river) {
            if (onBoard(river)) continue;
            // The river may be numbered below the turn here, so strength cells are read in either
            // order of the two cards.
            equityInternal(acc.data(), opponent, tables.strengths, player, solverBoard[3],
                           static_cast<CardValue>(river), kTurnScale);
        }
    } else {
        for (int turn = 1; turn <= kDeckSize; ++turn) {
            if (onBoard(turn)) continue;
            // Starting above the turn visits each unordered pair once, since swapping turn and
            // river gives the same final board. The 49 cards off the flop make 1176 pairs.
            for (int river = turn + 1; river <= kDeckSize; ++river) {
                if (onBoard(river)) continue;
                equityInternal(acc.data(), opponent, tables.strengths, player, static_cast<CardValue>(turn),
                               static_cast<CardValue>(river), kFlopScale);
            }
        }
    }

    const ReverseLookUp& lookUp = player == OOP ? tables.reverseLookUps.first : tables.reverseLookUps.second;
    const std::vector<double>& n = normalisers;
    AlignedDynamicFixedArray<float> equities(hands);
    for (int c = 0; c < kNumCombinations; ++c) {
        const std::int16_t h = lookUp[c];
        if (h == -1) continue;
        const auto i = static_cast<std::size_t>(h);
        const double normaliser = n.at(i);
        // The normaliser is own weight x compatible reach, so own / normaliser reduces to 1 /
        // compatible. With own weight 0.5 and compatible reach 10 it is 5, and an accumulated 2
        // gives 0.5 + 2 x 0.5 / 5 = 0.7. A normaliser of 0 skips the division and the hand keeps
        // its initial 0.
        if (normaliser > 0) {
            // Rounding may leave a hand that never wins a hair below 0 (or one that never loses
            // above 1): an equity is a share, so it is kept in [0, 1], and a residue is 0.
            const double equity = std::clamp(0.5 + acc.at(i) * (own[c] / normaliser), 0.0, 1.0);
            equities.at(i) = equity <= kResidue ? 0.0f : static_cast<float>(equity);
        }
    }
    return equities;
}

AlignedDynamicFixedArray<float> getEQR(const AlignedDynamicFixedArray<float>& evs,
                                       const AlignedDynamicFixedArray<float>& equities, std::uint64_t pot,
                                       std::uint64_t oopChips, std::uint64_t ipChips) {
    const auto startPot = static_cast<float>(pot);
    // Only chips the other player has matched count. With a pot of 100 and commitments of 50 and
    // 20 this is 140, so an EV of 35 at equity 0.5 realises 35 / 70 = 0.5.
    const auto matchedPot = static_cast<float>(pot + 2 * std::min(oopChips, ipChips));
    AlignedDynamicFixedArray<float> eqr;
    if (equities.size() == 0) return eqr;
    eqr.allocate(equities.size());
    // The negated comparison below also skips an equity that is not a number, which a plain "less
    // or equal" test would let through.
    for (std::size_t h = 0; h < equities.size(); ++h) {
        // No equity (up to rounding) realises nothing: 0, not a division by a residue.
        if (!(equities[h] > kResidue) || startPot == 0.0f) continue;
        eqr[h] = evs.at(h) / (equities[h] * matchedPot);
    }
    return eqr;
}

}  // namespace Kestrune
