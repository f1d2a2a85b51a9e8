// The seven-card evaluator: the state-table walk of the Two Plus Two forum evaluator, with the
// five-card classes of Cactus Kev's evaluator. One table of 32-bit entries is walked one card at a
// time, so a seven-card value costs seven dependent reads and no branching. The table is
// generated in memory (or read from a file) and checked against a fixed checksum.
//
// The engine itself values hands directly (handValueOfCards), which gives the same values, so the
// 124 MiB table is only needed by its own users: a tree build releases it for the tree's sake and
// table() brings it back, regenerated and checked, when anyone walks or saves it again.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/evaluation/hand_evaluator_abstract_adapter.h"
#include "engine/evaluation/straight_look_ups.h"
#include "engine/base/aligned_array.h"

namespace Kestrune {

namespace detail {
class PartialHandIdIndex;
}  // namespace detail

class TwoPlusTwoAdapter final : public HandEvaluatorAbstractAdapter {
public:
    static constexpr std::int32_t kNumIdEntries = 612978;   // the last entry stays 0
    static constexpr std::int32_t kNumUsedIds = 612977;     // the empty hand and every 1..6-card state
    static constexpr std::size_t kTableSize = 32487834;     // 53 entries per identifier, after 53 zeros
    static constexpr std::int32_t kEmptyHandState = 53;
    static constexpr std::uint32_t kTableChecksum = 0xBB963A84u;
    static constexpr std::uint32_t kIdsChecksum = 0xCCD8876Fu;

    // A read handle on the hand-rank table: the table stays in memory while a handle to it exists,
    // even across releaseTable(). Walks: cards must be distinct real cards; nothing is checked
    // (hot path).
    class TableWalk {
    public:
        // Read access: kTableSize entries.
        const std::int32_t* handRanks() const noexcept { return m_ranks; }
        // State after the first card / after adding one card to a state.
        std::int32_t startState(CardValue first) const noexcept { return m_ranks[kEmptyHandState + first]; }
        std::int32_t nextState(std::int32_t state, CardValue card) const noexcept { return m_ranks[state + card]; }
        // Hand value of a state reached with five or six cards (the read with card 0).
        std::int32_t valueOfState(std::int32_t state) const noexcept { return m_ranks[state]; }
        // Hand value of 5, 6 or 7 cards in any order: n (+1 for n < 7) dependent reads.
        std::int32_t evaluate(const CardValue* cards, std::size_t n) const noexcept {
            std::int32_t p = kEmptyHandState;
            for (std::size_t i = 0; i < n; ++i) p = m_ranks[p + cards[i]];
            return n < 7 ? m_ranks[p] : p;
        }

    private:
        friend class TwoPlusTwoAdapter;
        explicit TableWalk(std::shared_ptr<const AlignedDynamicFixedArray<std::int32_t>> table)
            : m_table(std::move(table)), m_ranks(m_table->data()) {}
        std::shared_ptr<const AlignedDynamicFixedArray<std::int32_t>> m_table;
        const std::int32_t* m_ranks;
    };

    // Allocates the identifier list and the straight tables; the hand-rank table (about 124 MiB)
    // is allocated when it is generated or opened. Nothing is generated.
    TwoPlusTwoAdapter();
    ~TwoPlusTwoAdapter() override;
    TwoPlusTwoAdapter(const TwoPlusTwoAdapter&) = delete;
    TwoPlusTwoAdapter& operator=(const TwoPlusTwoAdapter&) = delete;

    WinnersAndHandRanks getWinnersAndOptionalHandRanks(const ShowdownHands& hands, const Board& board,
                                                       bool wantHandRanks) const override;
    // File operations. Errors: std::invalid_argument "Path cannot be empty.s"; std::runtime_error
    // for a file that cannot be opened or written, is short, or fails its checks. Saving needs a
    // generated table / a complete identifier list; openTable refuses a generated evaluator. A
    // failed open leaves the evaluator's tables as constructed / as they were.
    void saveTable(const std::string& path) const override;
    void saveIDsTable(const std::string& path) const override;
    void openTable(const std::string& path) override;
    void openIDsTable(const std::string& path) override;

    // Builds the table: identifiers from idsPath if that file opens and checks, else by the first
    // loop on this thread; then the second loop on threadCount threads; then the checksum
    // (std::runtime_error "Table is corrupt." on mismatch) and the straight tables. Prints the
    // loop times on standard output. About a second on two cores. Does nothing once the table is
    // generated. std::runtime_error "Thread count must be above 0." for 0.
    void generateTableMultiThreaded(std::size_t threadCount, const std::string& idsPath);
    // First loop over identifier indices [first, last): adds every identifier one card away from
    // those entries (up to six cards) to the sorted list. std::invalid_argument "Parameters exceed
    // limits." unless 0 <= first <= 612977 and last <= 612978. One loop at a time per evaluator.
    void generateIDs(std::int32_t first, std::int32_t last);
    // Identifier after adding card (1..52) to id, and the new card count; identifier 0 for a
    // repeated card byte or a fifth card of one rank. std::invalid_argument for another card.
    std::pair<std::int64_t, std::int32_t> makeID(std::int64_t id, std::int32_t card) const;
    // Second loop: fills every table entry from the complete identifier list, on up to
    // threadCount threads. std::runtime_error "Thread count must be above 0." for 0, and when
    // the identifier list is not complete.
    void generateSecondLoopMultiThreaded(std::size_t threadCount);
    // Hand value of the five, six or seven cards of id by Cactus Kev card words (cards without a
    // suit field get suits that cannot make a flush); 0 for id 0 or fewer than five cards.
    std::int32_t doEval(std::int64_t id) const;
    // Best (lowest) five-card class of seven Cactus Kev card words over their 21 five-card subsets.
    static int evalSevenHand(const std::array<std::uint32_t, 7>& cards) noexcept;

    bool tableGenerated() const noexcept { return m_tableGenerated.load(std::memory_order_acquire); }
    // The table for walks. After releaseTable() it is first regenerated from the identifier list
    // and checked (about a second on two cores). Thread-safe. std::runtime_error before generation
    // ("The hand rank table has not been generated.") and if the regenerated table fails its check.
    TableWalk table() const;
    // The evaluator lets go of the table: its memory is freed once no TableWalk holds it.
    // tableGenerated() stays true, and the next table() brings it back (the same table while a
    // walk still holds it). Does nothing before generation, or for a table opened from a file
    // while the identifier list it would be rebuilt from is incomplete. Thread-safe.
    void releaseTable() const;
    // The evaluator holds the table (generated or opened, and not released since).
    bool tableResident() const;
    const std::int64_t* ids() const noexcept { return m_ids.data(); }
    std::int32_t numIDs() const noexcept { return m_numIDs.load(); }
    std::int32_t numCards() const noexcept { return m_numCards; }
    std::int64_t maxID() const noexcept { return m_maxID.load(); }
    const Internal::StraightLookUps& straightLookUps() const noexcept { return m_straightLookUps; }

    // Made-hand and draw classification (pure functions of their arguments and the straight
    // tables; safe to call concurrently once generated).
    // The categories of hand on board (undealt slots NUM_OF_CARDS): made hand from category and
    // rank (a hand value split by handCategory / rankInCategory), then flop and turn draws; every
    // entry's board-plays flag is set when (category, rank) equals (boardCategory, boardRank).
    // Errors: std::invalid_argument for hole cards not real or equal, a flop slot without a card,
    // a hole card on the board, a river without a turn; std::runtime_error for a category outside
    // 1..9 or before generation.
    HandRankRecord getHandRanks(std::int32_t category, std::int32_t rank, std::int32_t boardCategory,
                                std::int32_t boardRank, const Hand& hand, const Board& board) const;
    // Where a one-pair hand's pair sits: MadeHandCategory overPair .. underPair (15..19).
    static MadeHandCategory getPairType(const Hand& hand, const Board& board);
    static bool isTopTwoPair(const Hand& hand, const Board& board);
    // A hole card is the highest card of the board's flush suit that the board does not hold.
    static bool isNutFlush(const Hand& hand, const Board& board);
    // Bit 0: exactly four of a suit among hole cards and flop; bit 8: among hole cards, flop and
    // turn (when dealt).
    static std::int32_t flopTurnHasFlushDraw(const Hand& hand, const Board& board);

private:
    using Table = AlignedDynamicFixedArray<std::int32_t>;
    // Fills every entry of table from the complete identifier list on up to threadCount threads.
    void fillTable(std::int32_t* table, std::size_t threadCount) const;
    // A new table filled from the identifier list and checked against its checksum
    // (std::runtime_error "Table is corrupt." when it does not match).
    std::shared_ptr<Table> filledCheckedTable(std::size_t threadCount) const;
    void fillIdBlock(std::int32_t* table, std::int32_t k, const detail::PartialHandIdIndex& index) const;
    void buildStraightTablesAndPublish();

    // Guards m_table's pointer (not its entries): generation, opening, release and restoring.
    mutable std::mutex m_tableMutex;
    mutable std::shared_ptr<Table> m_table;
    // The released table while walks still hold it: brought back instead of regenerated.
    mutable std::weak_ptr<Table> m_released;
    AlignedDynamicFixedArray<std::int64_t> m_ids;
    std::atomic<bool> m_tableGenerated{false};
    std::atomic<std::int32_t> m_numIDs{1};
    std::int32_t m_numCards = 0;
    std::atomic<std::int64_t> m_maxID{0};
    Internal::StraightLookUps m_straightLookUps;
};

}  // namespace Kestrune
