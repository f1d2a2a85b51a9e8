#include "engine/solving/showdown_plan.h"

#include <array>

namespace Kestrune {

void ShowdownPlans::build(std::span<const HandStrengthStruct> traverserList,
                          std::span<const HandStrengthStruct> opponentList, std::vector<std::uint16_t>& out) {
    const std::size_t first = out.size();
    const std::size_t traversers = traverserList.size();
    const std::size_t opponents = opponentList.size();
    out.resize(first + traversers * (kStride + kTraverserStride) + opponents * kOpponentStride);
    std::uint16_t* plan = out.data() + first;

    // Two prefixes of the ascending opponent list per traverser entry: the entries weaker than it,
    // and those not stronger (weaker or tied). Each records how many entries it holds and, per
    // own card, the trail slot of the last entry in it holding that card (1 + 2 x its place in
    // the list + which card; 0 = none).
    std::array<std::uint16_t, kDeckSize> last{};
    std::size_t taken = 0;
    // Takes the next opponent entry into the prefix: its cards' last slots become its own.
    const auto take = [&] {
        const Hand& cards = g_canonicalList[opponentList[taken].canonicalIndex];
        last[cards[0] - 1] = static_cast<std::uint16_t>(1 + 2 * taken);
        last[cards[1] - 1] = static_cast<std::uint16_t>(2 + 2 * taken);
        ++taken;
    };
    const auto sweep = [&](std::size_t i, bool withTies) {
        const auto& e = traverserList[i];
        while (taken < opponents) {
            const auto& o = opponentList[taken];
            if (withTies ? o.strength > e.strength : !(o.strength < e.strength)) break;
            take();
        }
        const Hand& own = g_canonicalList[e.canonicalIndex];
        std::uint16_t* p = plan + i * kStride + (withTies ? 3 : 0);
        p[0] = static_cast<std::uint16_t>(taken);
        p[1] = last[own[0] - 1];
        p[2] = last[own[1] - 1];
    };
    for (std::size_t i = 0; i < traversers; ++i) sweep(i, false);
    last.fill(0);
    taken = 0;
    for (std::size_t i = 0; i < traversers; ++i) sweep(i, true);
    const auto twoCards = [](std::uint16_t canonical) {
        const Hand& cards = g_canonicalList[canonical];
        return static_cast<std::uint16_t>(cards[0] | (cards[1] << 8));
    };
    std::array<std::uint16_t, kNumCombinations> opponentHand;
    opponentHand.fill(kNoHand);
    for (const auto& o : opponentList) opponentHand[o.canonicalIndex] = o.handIndex;
    std::uint16_t* own = plan + traversers * kStride;
    for (std::size_t i = 0; i < traversers; ++i) {
        const auto& e = traverserList[i];
        own[kTraverserStride * i] = e.handIndex;
        own[kTraverserStride * i + 1] = opponentHand[e.canonicalIndex];
        own[kTraverserStride * i + 2] = twoCards(e.canonicalIndex);
    }
    std::uint16_t* entries = own + traversers * kTraverserStride;
    for (std::size_t m = 0; m < opponents; ++m) {
        entries[kOpponentStride * m] = opponentList[m].handIndex;
        entries[kOpponentStride * m + 1] = twoCards(opponentList[m].canonicalIndex);
    }
}

ShowdownPlans::ShowdownPlans(const HandStrengthTables& strengths, CardValue turn, CardValue river) {
    std::vector<bool> wanted(HandStrengthTables::kCellsPerPlayer);
    for (std::size_t c = 0; c < wanted.size(); ++c) {
        wanted[c] = (turn == NUM_OF_CARDS || c / kDeckSize == static_cast<std::size_t>(turn - 1)) &&
                    (river == NUM_OF_CARDS || c % kDeckSize == static_cast<std::size_t>(river - 1));
    }
    buildCells(strengths, wanted);
}

ShowdownPlans::ShowdownPlans(const HandStrengthTables& strengths, const Isomorphism& isomorphism, const Board& board) {
    if (!isomorphism.isomorphismsInitialized()) {
        buildCells(strengths, std::vector<bool>(HandStrengthTables::kCellsPerPlayer, true));
        return;
    }
    std::vector<bool> wanted(HandStrengthTables::kCellsPerPlayer);
    const auto rivers = [&](CardValue turn) {
        for (const CardValue river : isomorphism.getIsomorphicCards(BoardCard::RIVER, turn)) {
            wanted[HandStrengthTables::cellIndex(turn, river)] = true;
        }
    };
    if (isRealCard(board[3])) {
        rivers(board[3]);
    } else {
        for (const CardValue turn : isomorphism.getIsomorphicCards(BoardCard::TURN, NUM_OF_CARDS)) rivers(turn);
    }
    buildCells(strengths, wanted);
}

void ShowdownPlans::buildCells(const HandStrengthTables& strengths, const std::vector<bool>& wanted) {
    for (int p = 0; p < 2; ++p) m_offsets[p].assign(HandStrengthTables::kCellsPerPlayer, kNone);
    // The two orders of a turn and river are one board: where both orders read the same lists,
    // the later order takes the plans of the earlier one (when that one is planned too).
    const auto earlierOrder = [&](std::size_t c) {
        const std::size_t first = c / kDeckSize;
        const std::size_t second = c % kDeckSize;
        if (first <= second) return c;
        const std::size_t earlier = second * kDeckSize + first;
        if (!wanted[earlier]) return c;
        for (const auto& player : strengths.players) {
            if (player[c].hands.data() != player[earlier].hands.data() || player[c].count != player[earlier].count) {
                return c;
            }
        }
        return earlier;
    };
    std::size_t entries = 0;
    for (std::size_t c = 0; c < HandStrengthTables::kCellsPerPlayer; ++c) {
        if (wanted[c] && earlierOrder(c) == c && strengths.players[OOP][c].count != 0 &&
            strengths.players[IP][c].count != 0) {
            entries += strengths.players[OOP][c].count + strengths.players[IP][c].count;
        }
    }
    m_pool.reserve(entries * (kStride + kTraverserStride + kOpponentStride));
    for (std::size_t c = 0; c < HandStrengthTables::kCellsPerPlayer; ++c) {
        if (!wanted[c]) continue;
        const auto oop = strengths.players[OOP][c].list();
        const auto ip = strengths.players[IP][c].list();
        if (oop.empty() || ip.empty()) continue;
        if (const std::size_t earlier = earlierOrder(c); earlier != c) {
            m_offsets[OOP][c] = m_offsets[OOP][earlier];
            m_offsets[IP][c] = m_offsets[IP][earlier];
            continue;
        }
        m_offsets[OOP][c] = static_cast<std::uint32_t>(m_pool.size());
        build(oop, ip, m_pool);
        m_offsets[IP][c] = static_cast<std::uint32_t>(m_pool.size());
        build(ip, oop, m_pool);
    }
}

const std::uint16_t* ShowdownPlans::find(Player traverser, CardValue turn, CardValue river) const noexcept {
    const std::uint32_t offset = m_offsets[traverser][HandStrengthTables::cellIndex(turn, river)];
    return offset == kNone ? nullptr : m_pool.data() + offset;
}

}  // namespace Kestrune
