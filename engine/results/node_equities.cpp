#include "engine/results/node_equities.h"

#include <algorithm>
#include <stdexcept>

namespace Kestrune {
namespace {

constexpr float kRiverScale = 0.5f;
constexpr float kTurnScale = 1.0f / 88.0f;     // 0.5 / 44 rivers per matchup
constexpr float kFlopScale = 1.0f / 1980.0f;   // 0.5 / 990 turn-river pairs per matchup

float addInDouble(float total, double value) { return static_cast<float>(static_cast<double>(total) + value); }

std::size_t handCount(const ReverseLookUp& lookUp) {
    return static_cast<std::size_t>(std::count_if(lookUp.begin(), lookUp.end(), [](std::int16_t h) { return h != -1; }));
}

bool holdsCard(const Hand& hand, CardValue card) { return card != NUM_OF_CARDS && (hand[0] == card || hand[1] == card); }

// Running opponent reach of one sweep: the total and the part of it on each card.
struct SweepTotals {
    float total = 0;
    std::array<float, kDeckSize + 1> perCard{};

    void add(const HandStrengthStruct& entry, double weight) {
        const Hand& hand = g_canonicalList[entry.canonicalIndex];
        total = addInDouble(total, weight);
        perCard[hand[0]] = addInDouble(perCard[hand[0]], weight);
        perCard[hand[1]] = addInDouble(perCard[hand[1]], weight);
    }
    // Reach of the hands passed so far that share no card with hand.
    double compatibleWith(const Hand& hand) const {
        return static_cast<double>(total) - perCard[hand[0]] - perCard[hand[1]];
    }
};

}  // namespace

void equityInternal(float* acc, const ReachWeights& opponentWeights, const HandStrengthTables& strengths,
                    Player player, CardValue turn, CardValue river, float scale) {
    const auto own = strengths.cell(player, turn, river).list();
    const auto opponent = strengths.cell(player == OOP ? IP : OOP, turn, river).list();

    SweepTotals weaker;
    std::size_t next = 0;
    for (const HandStrengthStruct& entry : own) {
        while (next < opponent.size() && opponent[next].strength < entry.strength) {
            weaker.add(opponent[next], opponentWeights[opponent[next].canonicalIndex]);
            ++next;
        }
        const double beaten = weaker.compatibleWith(g_canonicalList[entry.canonicalIndex]);
        acc[entry.handIndex] = addInDouble(acc[entry.handIndex], beaten * scale);
    }

    SweepTotals stronger;
    std::size_t remaining = opponent.size();
    for (std::size_t i = own.size(); i-- > 0;) {
        const HandStrengthStruct& entry = own[i];
        while (remaining > 0 && opponent[remaining - 1].strength > entry.strength) {
            --remaining;
            stronger.add(opponent[remaining], opponentWeights[opponent[remaining].canonicalIndex]);
        }
        const double losing = stronger.compatibleWith(g_canonicalList[entry.canonicalIndex]);
        acc[entry.handIndex] = addInDouble(acc[entry.handIndex], -losing * scale);
    }
}

std::array<AlignedDynamicFixedArray<float>, 2> computeNormalizedWeights(const Board& solverBoard,
                                                                       const ReachWeights& oop,
                                                                       const ReachWeights& ip,
                                                                       const std::pair<ReverseLookUp, ReverseLookUp>& lookUps) {
    const CardValue turn = solverBoard[3];
    const CardValue river = solverBoard[4];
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

    std::array<AlignedDynamicFixedArray<float>, 2> out;
    for (int p = 0; p < 2; ++p) {
        const int q = 1 - p;
        out[p].allocate(handCount(*lookUp[p]));
        for (int c = 0; c < kNumCombinations; ++c) {
            const std::int16_t h = (*lookUp[p])[c];
            const Hand& hand = g_canonicalList[c];
            if (h == -1 || dead(hand)) continue;
            const double same = (*lookUp[q])[c] != -1 ? (*weights[q])[c] : 0.0;
            const double compatible = same + sums[q].total - sums[q].perCard[hand[0]] - sums[q].perCard[hand[1]];
            out[p].at(static_cast<std::size_t>(h)) = static_cast<float>((*weights[p])[c] * compatible);
        }
    }
    return out;
}

AlignedDynamicFixedArray<float> getEquities(Player player, const Board& solverBoard, std::size_t hands,
                                            const ReachWeights& oop, const ReachWeights& ip,
                                            const EquityTables& tables) {
    const ReachWeights& own = player == OOP ? oop : ip;
    const ReachWeights& opponent = player == OOP ? ip : oop;
    AlignedDynamicFixedArray<float> acc(hands);
    const auto onBoard = [&](int card) {
        return std::find(solverBoard.begin(), solverBoard.end(), static_cast<CardValue>(card)) != solverBoard.end();
    };

    if (solverBoard[4] != NUM_OF_CARDS) {
        equityInternal(acc.data(), opponent, tables.strengths, player, solverBoard[3], solverBoard[4], kRiverScale);
    } else if (solverBoard[3] != NUM_OF_CARDS) {
        for (int river = 1; river <= kDeckSize; ++river) {
            if (onBoard(river)) continue;
            equityInternal(acc.data(), opponent, tables.strengths, player, solverBoard[3],
                           static_cast<CardValue>(river), kTurnScale);
        }
    } else {
        for (int turn = 1; turn <= kDeckSize; ++turn) {
            if (onBoard(turn)) continue;
            for (int river = turn + 1; river <= kDeckSize; ++river) {
                if (onBoard(river)) continue;
                equityInternal(acc.data(), opponent, tables.strengths, player, static_cast<CardValue>(turn),
                               static_cast<CardValue>(river), kFlopScale);
            }
        }
    }

    const auto normalisers = computeNormalizedWeights(solverBoard, oop, ip, tables.reverseLookUps);
    const ReverseLookUp& lookUp = player == OOP ? tables.reverseLookUps.first : tables.reverseLookUps.second;
    const AlignedDynamicFixedArray<float>& n = normalisers[player];
    AlignedDynamicFixedArray<float> equities(hands);
    for (int c = 0; c < kNumCombinations; ++c) {
        const std::int16_t h = lookUp[c];
        if (h == -1) continue;
        const auto i = static_cast<std::size_t>(h);
        const float normaliser = n.at(i);
        if (normaliser > 0) {
            equities.at(i) = static_cast<float>(0.5 + static_cast<double>(acc.at(i)) * (own[c] / normaliser));
        }
    }
    return equities;
}

AlignedDynamicFixedArray<float> getEQR(const AlignedDynamicFixedArray<float>& evs,
                                       const AlignedDynamicFixedArray<float>& equities, std::uint64_t pot,
                                       std::uint64_t oopChips, std::uint64_t ipChips) {
    const auto startPot = static_cast<float>(pot);
    const auto matchedPot = static_cast<float>(pot + 2 * std::min(oopChips, ipChips));
    AlignedDynamicFixedArray<float> eqr;
    if (equities.size() == 0) return eqr;
    eqr.allocate(equities.size());
    for (std::size_t h = 0; h < equities.size(); ++h) {
        if (equities[h] * startPot == 0.0f) continue;
        eqr[h] = evs.at(h) / (equities[h] * matchedPot);
    }
    return eqr;
}

}  // namespace Kestrune
