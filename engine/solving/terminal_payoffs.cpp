#include "engine/solving/terminal_payoffs.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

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

float sameCombinationReach(const ReverseLookUp& opponentLookUp, const float* reach, std::uint16_t canonical) noexcept {
    const std::int16_t o = opponentLookUp[canonical];
    return o < 0 ? 0.0f : reach[o];
}

void foldPayoff(float* result, std::span<const HandStrengthStruct> traverserList,
                std::span<const HandStrengthStruct> opponentList, const ReverseLookUp& opponentLookUp,
                const float* reach, float amount) {
    if (opponentList.empty()) return;
    CardSums sums;
    for (const auto& e : opponentList) {
        const float x = reach[e.handIndex];
        if (x != 0) sums.add(e.canonicalIndex, x);
    }
    if (sums.total == 0) return;
    for (const auto& e : traverserList) {
        result[e.handIndex] = (sameCombinationReach(opponentLookUp, reach, e.canonicalIndex) + sums.without(e.canonicalIndex)) * amount;
    }
}

}  // namespace

float showdownRake(float total, float rake, float rakeCap) noexcept {
    return rakeCap == 0 ? rake * total : rake * std::min(total, rakeCap);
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
                           const HandStrengthTables& strengths, float rake, float rakeCap) {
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
        const std::uint64_t v = traverser == OOP ? position.oopBet + position.oopEarlier : position.ipBet + position.ipEarlier;
        const std::uint64_t w = traverser == OOP ? position.ipBet + position.ipEarlier : position.oopBet + position.oopEarlier;
        const double t = static_cast<double>(total);
        const double amount = position.traverserFolded
                                  ? -0.5 * (t + static_cast<double>(v) - static_cast<double>(w))
                                  : 0.5 * (t - static_cast<double>(v) + static_cast<double>(w));
        foldPayoff(result, traverserList, opponentList, opponentLookUp, opponentReach, static_cast<float>(amount));
        return;
    }

    const auto t = static_cast<float>(total);
    const float r = showdownRake(t, rake, rakeCap);
    const float win = (t - r) * 0.5f;
    const float lose = (t - r) * -0.5f;
    if (rake == 0) {
        calculateShowdownTerminalNodeTwoPass(result, traverserList, opponentList, opponentReach, win, lose);
    } else {
        calculateShowdownTerminalNodeThreePass(result, traverserList, opponentList, opponentLookUp, opponentReach, win,
                                               lose, r * -0.5f);
    }
}

}  // namespace Kestrune
