#include "engine/solving/showdown_plan.h"

#include <array>

namespace Kestrune {

void ShowdownPlans::build(std::span<const HandStrengthStruct> traverserList,
                          std::span<const HandStrengthStruct> opponentList, std::vector<std::uint16_t>& out) {
    const std::size_t first = out.size();
    const std::size_t traversers = traverserList.size();
    const std::size_t opponents = opponentList.size();
    out.resize(first + traversers * kStride);
    std::uint16_t* plan = out.data() + first;

    // Card-sum slot of an opponent entry's card: 1 + 2 x (its place in the sweep) + which card.
    std::array<std::uint16_t, kDeckSize> last{};
    std::size_t j = 0;
    for (std::size_t i = 0; i < traversers; ++i) {
        const auto& e = traverserList[i];
        while (j < opponents && opponentList[j].strength < e.strength) {
            const Hand& cards = g_canonicalList[opponentList[j].canonicalIndex];
            last[cards[0] - 1] = static_cast<std::uint16_t>(1 + 2 * j);
            last[cards[1] - 1] = static_cast<std::uint16_t>(2 + 2 * j);
            ++j;
        }
        const Hand& own = g_canonicalList[e.canonicalIndex];
        std::uint16_t* p = plan + i * kStride;
        p[0] = static_cast<std::uint16_t>(j);
        p[1] = last[own[0] - 1];
        p[2] = last[own[1] - 1];
    }
    last.fill(0);
    std::size_t m = 0;  // entries taken from the top
    for (std::size_t i = traversers; i-- > 0;) {
        const auto& e = traverserList[i];
        while (m < opponents && opponentList[opponents - 1 - m].strength > e.strength) {
            const Hand& cards = g_canonicalList[opponentList[opponents - 1 - m].canonicalIndex];
            last[cards[0] - 1] = static_cast<std::uint16_t>(1 + 2 * m);
            last[cards[1] - 1] = static_cast<std::uint16_t>(2 + 2 * m);
            ++m;
        }
        const Hand& own = g_canonicalList[e.canonicalIndex];
        std::uint16_t* p = plan + i * kStride;
        p[3] = static_cast<std::uint16_t>(m);
        p[4] = last[own[0] - 1];
        p[5] = last[own[1] - 1];
    }
}

ShowdownPlans::ShowdownPlans(const HandStrengthTables& strengths) {
    for (int p = 0; p < 2; ++p) m_offsets[p].assign(HandStrengthTables::kCellsPerPlayer, kNone);
    std::size_t entries = 0;
    for (std::size_t c = 0; c < HandStrengthTables::kCellsPerPlayer; ++c) {
        if (strengths.players[OOP][c].count != 0 && strengths.players[IP][c].count != 0) {
            entries += strengths.players[OOP][c].count + strengths.players[IP][c].count;
        }
    }
    m_pool.reserve(entries * kStride);
    for (std::size_t c = 0; c < HandStrengthTables::kCellsPerPlayer; ++c) {
        const auto oop = strengths.players[OOP][c].list();
        const auto ip = strengths.players[IP][c].list();
        if (oop.empty() || ip.empty()) continue;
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
