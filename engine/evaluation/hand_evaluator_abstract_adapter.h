// The hand-evaluator interface the solver and the host hold. The one implementation is
// TwoPlusTwoAdapter; the solver insists on it (checked downcast).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/cards/canonical_hands.h"
#include "engine/evaluation/made_hand_categories.h"
#include "engine/spot/post_flop_starting_game_state.h"

namespace Kestrune {

inline constexpr int kMaxShowdownSlots = 10;

// One slot per player; a slot whose cards are 0 or NUM_OF_CARDS is empty.
using ShowdownHands = std::array<Hand, kMaxShowdownSlots>;

struct WinnersAndHandRanks {
    std::array<std::uint8_t, kMaxShowdownSlots> winners{};  // slot indices, first winnerCount meaningful
    std::uint8_t winnerCount = 0;
    std::array<HandRankRecord, kMaxShowdownSlots> handRanks{};  // by slot, filled only on request
};

class HandEvaluatorAbstractAdapter {
public:
    virtual ~HandEvaluatorAbstractAdapter() = default;

    // The slots holding the best seven-card hand on a complete board (several on a split), and,
    // when wantHandRanks is set, each evaluated slot's made-hand record. Requires a generated
    // evaluator. Throws std::invalid_argument for a board slot without a real card, a slot with
    // one card missing or not a card, or a card used twice.
    virtual WinnersAndHandRanks getWinnersAndOptionalHandRanks(const ShowdownHands& hands, const Board& board,
                                                               bool wantHandRanks) const = 0;
    // Writes the hand-rank table (raw little-endian 32-bit entries).
    virtual void saveTable(const std::string& path) const = 0;
    // Writes the partial-hand identifier list (one Brotli stream of little-endian 64-bit entries).
    virtual void saveIDsTable(const std::string& path) const = 0;
    // Reads and checks a hand-rank table file; on success the evaluator is generated.
    virtual void openTable(const std::string& path) = 0;
    // Reads and checks an identifier file; on success the identifier list is complete.
    virtual void openIDsTable(const std::string& path) = 0;

protected:
    HandEvaluatorAbstractAdapter() = default;
    HandEvaluatorAbstractAdapter(const HandEvaluatorAbstractAdapter&) = default;
    HandEvaluatorAbstractAdapter& operator=(const HandEvaluatorAbstractAdapter&) = default;
};

}  // namespace Kestrune
