// A flat spot record for the entry-point tests, owning the arrays it points to.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/api/spot_record.h"
#include "engine/cards/canonical_hands.h"

namespace Kestrune::testing {

// A record of a river spot: pot 100, stack 100, half-pot bets and pot raises for both players,
// the first n combinations of the canonical order for each player.
class SpotRecord {
public:
    explicit SpotRecord(std::vector<std::uint8_t> board, int hands = 100) : m_board(std::move(board)) {
        m_weights.fill(0);
        for (int i = 0, n = 0; i < kNumCombinations && n < hands; ++i) {
            const Hand& h = g_canonicalList[i];
            bool blocked = false;
            for (const std::uint8_t c : m_board) blocked = blocked || h[0] == c || h[1] == c;
            if (!blocked) {
                m_weights[i] = 1.0;
                ++n;
            }
        }
        m_record.oopWeights = m_weights.data();
        m_record.ipWeights = m_weights.data();
        m_record.board = m_board.data();
        m_record.boardLength = m_board.size();
        m_record.startingPot = 100;
        m_record.effectiveStack = 100;
        for (auto& sizes : m_record.sizes) sizes = {&m_bet, 1, &m_raise, 1, 0};
    }
    PostFlopSpotRecord_C& record() { return m_record; }

private:
    std::vector<std::uint8_t> m_board;
    std::array<double, kNumCombinations> m_weights{};
    double m_bet = 0.5;
    double m_raise = 1.0;
    PostFlopSpotRecord_C m_record{};
};

}  // namespace Kestrune::testing
