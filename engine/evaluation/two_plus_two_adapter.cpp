/*
 * Builds the hand-rank state table and decides showdowns. generateIDs grows a sorted list of
 * partial-hand identifiers, and fillTable gives each one a block of 53 entries that hold the
 * offsets of successor blocks or, after six cards, final hand values. generateTableMultiThreaded
 * runs these steps in order, verifies the checksum and sets the generated flag last. Afterwards
 * releaseTable and table drop and restore the table under m_tableMutex, rebuilding it from the
 * identifier list when no walk still holds it. Showdowns value hands directly and do not read the
 * table.
 */
#include "engine/evaluation/two_plus_two_adapter.h"

#include "engine/base/log.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <exception>
#include <iostream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/evaluation/crc32.h"
#include "engine/evaluation/hand_value_classes.h"
#include "engine/evaluation/partial_hand_id.h"

namespace Kestrune {
namespace {

constexpr int kBlock = 53;  // entries per identifier: the value slot, then one per card

// The 21 five-card subsets of seven positions, in lexicographic order.
constexpr std::array<std::array<std::uint8_t, 5>, 21> m_permSeven = [] {
    std::array<std::array<std::uint8_t, 5>, 21> perms{};
    int n = 0;
    for (std::uint8_t a = 0; a < 7; ++a)
        for (std::uint8_t b = a + 1; b < 7; ++b)
            for (std::uint8_t c = b + 1; c < 7; ++c)
                for (std::uint8_t d = c + 1; d < 7; ++d)
                    for (std::uint8_t e = d + 1; e < 7; ++e) perms[n++] = {a, b, c, d, e};
    return perms;
}();

double secondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Both 0 and NUM_OF_CARDS count as no card, so callers may mark an unused seat either way.
bool isEmptySlot(CardValue c) noexcept { return c == 0 || c == NUM_OF_CARDS; }

// Open-addressing set of non-zero identifiers (0 marks a free slot): the first loop reaches most
// identifiers from several parents, and removing the repeats here is far cheaper than sorting them.
class IdSet {
public:
    // The capacity is a power of two with room for twice the expected count: 1000 expected
    // identifiers give 2048 slots.
    explicit IdSet(std::size_t expected) { reset(std::bit_ceil(std::max<std::size_t>(1024, expected * 2))); }

    void insert(std::int64_t id) {
        // Growing before the table passes half full guarantees a free slot, without which the
        // probe loop in place() would not end. The identifier must not be 0, since that value
        // marks a free slot.
        if ((m_size + 1) * 2 > m_slots.size()) grow();
        if (place(id)) ++m_size;
    }
    // The identifiers in ascending order.
    std::vector<std::int64_t> sorted() const {
        std::vector<std::int64_t> out;
        out.reserve(m_size);
        for (std::int64_t id : m_slots) {
            if (id != 0) out.push_back(id);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    void reset(std::size_t capacity) {
        m_slots.assign(capacity, 0);
        // Leaves as many high bits as the capacity has index bits: 1024 slots give a shift of 54,
        // so the top 10 bits form an index from 0 to 1023. This and the mask in place() rely on a
        // power-of-two capacity.
        m_shift = 64 - std::countr_zero(capacity);
    }
    bool place(std::int64_t id) {
        const std::size_t mask = m_slots.size() - 1;
        // The product is taken unsigned so that overflow wraps; its high bits pick the first slot
        // and collisions step to the next one, wrapping at the end.
        std::size_t i = (static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> m_shift;
        while (m_slots[i] != 0) {
            if (m_slots[i] == id) return false;
            i = (i + 1) & mask;
        }
        m_slots[i] = id;
        return true;
    }
    void grow() {
        std::vector<std::int64_t> old = std::move(m_slots);
        reset(old.size() * 2);
        for (std::int64_t id : old) {
            // Calls place() rather than insert() because the number of identifiers does not change
            // while they move to their new slots.
            if (id != 0) place(id);
        }
    }

    std::vector<std::int64_t> m_slots;
    int m_shift = 0;
    std::size_t m_size = 0;
};

}  // namespace

TwoPlusTwoAdapter::TwoPlusTwoAdapter() : m_ids(kNumIdEntries) {}

TwoPlusTwoAdapter::~TwoPlusTwoAdapter() = default;

void TwoPlusTwoAdapter::generateTableMultiThreaded(std::size_t threadCount, const std::string& idsPath) {
    if (threadCount == 0) throw std::runtime_error("Thread count must be above 0.");
    if (tableGenerated()) return;
    std::lock_guard lock(m_tableMutex);
    // Checked again under the lock: another thread may have finished the build while this one
    // waited.
    if (tableGenerated()) return;
    const auto start = std::chrono::steady_clock::now();
    try {
        openIDsTable(idsPath);
    } catch (...) {
        // Any failure to open the list, an empty path included, falls back to generating it from
        // the empty hand.
        generateIDs(0, kNumIdEntries);
    }
    const auto firstDone = std::chrono::steady_clock::now();
    if (m_numIDs.load() != kNumUsedIds) {
        throw std::runtime_error("The partial-hand identifier list is incomplete: generate or open it first.");
    }
    // Assigned only after the checksum has passed; a failure throws first and leaves the evaluator
    // ungenerated.
    m_table = filledCheckedTable(threadCount);
    const auto secondDone = std::chrono::steady_clock::now();
    Log::info("First Loop Time: " + std::to_string(secondsBetween(start, firstDone)) + " seconds");
    Log::info("Second Loop Time: " + std::to_string(secondsBetween(firstDone, secondDone)) + " seconds");
    buildStraightTablesAndPublish();
}

void TwoPlusTwoAdapter::buildStraightTablesAndPublish() {
    if (!m_straightLookUps.generated()) m_straightLookUps.generateTables();
    // This store comes last and pairs with the acquire load in tableGenerated(): a thread that
    // sees true also sees the finished hand-rank and straight tables.
    m_tableGenerated.store(true, std::memory_order_release);
}

std::pair<std::int64_t, std::int32_t> TwoPlusTwoAdapter::makeID(std::int64_t id, std::int32_t card) const {
    if (!isRealCard(card)) {
        throw std::invalid_argument("card " + std::to_string(card) + " is not a card (1-52)");
    }
    const auto made = detail::addCardToId(id, card);
    return {made.id, made.cardCount};
}

// Identifiers with more cards compare greater, so every identifier made from the entries of one
// card count sorts after all of them: the list grows level by level behind the loop position.
// Each run of equal card count is therefore expanded at once and merged into the sorted tail,
// which yields the same list as inserting the identifiers one by one.
void TwoPlusTwoAdapter::generateIDs(std::int32_t first, std::int32_t last) {
    if (first < 0 || first > kNumUsedIds || last > kNumIdEntries) {
        throw std::invalid_argument("Parameters exceed limits.");
    }
    std::int64_t* ids = m_ids.data();
    std::vector<std::int64_t> merged;
    std::int32_t k = first;
    // Entry 0 is the empty hand, whose identifier is itself 0, so only later zeros mean the end of
    // the list.
    while (k < last && (k == 0 || ids[k] != 0)) {
        const int count = detail::idCardCount(ids[k]);
        // The run must not reach past the filled part of the list, where the entries are not
        // identifiers.
        const std::int32_t limit = std::min(last, m_numIDs.load());
        std::int32_t end = k + 1;
        while (end < limit && detail::idCardCount(ids[end]) == count) ++end;
        m_numCards = count + 1;
        // Six-card entries are not expanded: their successors are seven-card hands, which
        // fillIdBlock stores as values instead of states.
        if (count + 1 < detail::kMaxIdCards) {
            IdSet children(static_cast<std::size_t>(end - k) * 4);
            for (std::int32_t i = k; i < end; ++i) {
                for (int card = 1; card <= kDeckSize; ++card) {
                    const auto child = detail::addCardToId(ids[i], card);
                    // Identifier 0 means the card cannot be added, and IdSet cannot hold it.
                    if (child.id != 0) children.insert(child.id);
                }
            }
            const std::vector<std::int64_t> made = children.sorted();

            const std::int32_t used = m_numIDs.load();
            merged.clear();
            // The tail may already hold longer identifiers from an earlier call on another range.
            // The union keeps one copy of those found in both, so repeating a range adds nothing.
            // It goes to a separate buffer because the output must not overlap the inputs.
            std::set_union(ids + end, ids + used, made.begin(), made.end(), std::back_inserter(merged));
            // Checked before copying, so that nothing is written past the used entries and the
            // last entry stays 0.
            if (end + merged.size() > static_cast<std::size_t>(kNumUsedIds)) {
                throw std::logic_error("partial-hand identifier list overflows its array");
            }
            std::copy(merged.begin(), merged.end(), ids + end);
            const auto total = static_cast<std::int32_t>(end + merged.size());
            m_numIDs.store(total);
            m_maxID.store(ids[total - 1]);
        }
        // The next run starts with the identifiers just merged in, one card longer, until a run of
        // six-card entries adds none.
        k = end;
    }
}

void TwoPlusTwoAdapter::fillIdBlock(std::int32_t* table, std::int32_t k,
                                    const detail::PartialHandIdIndex& index) const {
    const std::int64_t id = m_ids[k];
    // Block k starts at 53 * k + 53, after the leading zero block; the empty hand, k = 0,
    // therefore starts at 53, which is kEmptyHandState.
    std::int32_t* block = table + static_cast<std::size_t>(kBlock) * k + kBlock;
    const int count = detail::idCardCount(id);
    if (count + 1 == detail::kMaxIdCards) {
        // With six cards held, the next card ends the hand, so the entries are hand values, which
        // is why TableWalk::evaluate makes no extra read for seven cards.
        detail::sevenCardValues(id, block);
    } else {
        for (int card = 1; card <= kDeckSize; ++card) {
            const auto child = detail::addCardToId(id, card);
            if (child.id == 0) {
                // An impossible card leads back to the empty hand, which keeps the stored offset
                // inside the table.
                block[card] = kEmptyHandState;
                continue;
            }
            const std::int32_t at = index.find(child.id);
            if (at < 0) throw std::logic_error("partial-hand identifier missing from the list");
            // Stores the absolute offset of the child's block, so a walk just adds the next card
            // to it: a child at index 2 is stored as 159.
            block[card] = kBlock * at + kBlock;
        }
    }
    // Slot 0 answers for hands that stop here; below five cards there is no value and it stays 0.
    block[0] = count >= 5 ? detail::idHandValue(id) : 0;
}

void TwoPlusTwoAdapter::generateSecondLoopMultiThreaded(std::size_t threadCount) {
    if (threadCount == 0) throw std::runtime_error("Thread count must be above 0.");
    if (m_numIDs.load() != kNumUsedIds) {
        throw std::runtime_error("The partial-hand identifier list is incomplete: generate or open it first.");
    }
    std::lock_guard lock(m_tableMutex);
    // Reuses a table that is already present. Neither the checksum nor the generated flag is
    // handled here; generateTableMultiThreaded does both.
    if (!m_table) m_table = std::make_shared<Table>(kTableSize);
    fillTable(m_table->data(), threadCount);
}

TwoPlusTwoAdapter::TableWalk TwoPlusTwoAdapter::table() const {
    if (!tableGenerated()) throw std::runtime_error("The hand rank table has not been generated.");
    // Held through a rebuild, so concurrent callers wait and then share one table instead of each
    // building their own.
    std::lock_guard lock(m_tableMutex);
    // Succeeds while some TableWalk still owns the released table, which saves the rebuild.
    if (!m_table) m_table = m_released.lock();
    if (!m_table) m_table = filledCheckedTable(std::max(1u, std::thread::hardware_concurrency()));
    return TableWalk(m_table);
}

// Takes no lock: generateTableMultiThreaded and table() call it while holding m_tableMutex, and
// std::mutex cannot be locked twice by one thread.
std::shared_ptr<TwoPlusTwoAdapter::Table> TwoPlusTwoAdapter::filledCheckedTable(std::size_t threadCount) const {
    auto table = std::make_shared<Table>(kTableSize);
    fillTable(table->data(), threadCount);
    if (Internal::CRC32::lowBytes(table->data(), kTableSize) != kTableChecksum) {
        throw std::runtime_error("Table is corrupt.");
    }
    return table;
}

void TwoPlusTwoAdapter::releaseTable() const {
    std::lock_guard lock(m_tableMutex);
    // Without a complete identifier list table() could not rebuild what is dropped here, so the
    // table is kept.
    if (!tableGenerated() || m_numIDs.load() != kNumUsedIds || !m_table) return;
    // The weak pointer has to be taken before the reset; afterwards there would be nothing left to
    // observe.
    m_released = m_table;
    m_table.reset();
}

bool TwoPlusTwoAdapter::tableResident() const {
    std::lock_guard lock(m_tableMutex);
    return m_table != nullptr;
}

void TwoPlusTwoAdapter::fillTable(std::int32_t* table, std::size_t threadCount) const {
    // The first 53 entries belong to no identifier.
    std::fill(table, table + kBlock, 0);
    const detail::PartialHandIdIndex index(m_ids.data(), kNumUsedIds);

    // Blocks are independent. Identifiers of different card counts cost very differently (a
    // shorter one looks up 52 successors, a six-card one evaluates them), so small chunks are
    // handed out on demand instead of one fixed range per thread.
    constexpr std::int32_t kChunk = 4096;
    // Rounds up: 612977 identifiers make 150 chunks, the last one holding 2673.
    constexpr std::int32_t kNumChunks = (kNumUsedIds + kChunk - 1) / kChunk;
    std::atomic<std::int32_t> nextChunk{0};
    auto work = [&] {
        // fetch_add gives each chunk number to one worker, so no two threads write the same block.
        for (std::int32_t c = nextChunk.fetch_add(1); c < kNumChunks; c = nextChunk.fetch_add(1)) {
            const std::int32_t end = std::min(kNumUsedIds, (c + 1) * kChunk);
            for (std::int32_t k = c * kChunk; k < end; ++k) fillIdBlock(table, k, index);
        }
    };
    // More threads than chunks would find no work. The count must be at least 1: the generating
    // methods reject 0 and table() passes at least 1.
    const std::size_t workers = std::min<std::size_t>(threadCount, kNumChunks);
    std::vector<std::thread> threads;
    threads.reserve(workers);
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (std::size_t t = 0; t < workers; ++t) {
        threads.emplace_back([&] {
            try {
                work();
            } catch (...) {
                // An exception leaving a thread function would terminate the program, so the first
                // one is kept and rethrown after the join.
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                // Moves the counter to its end so that the other workers stop after their current
                // chunk.
                nextChunk.store(kNumChunks);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

// Evaluates an identifier without the table. Each byte, lowest first, is one card: rank 1 to 13 in
// the high four bits, suit 1 to 4 in the low four, or 0 where the suit was dropped. A zero byte
// ends the hand.
std::int32_t TwoPlusTwoAdapter::doEval(std::int64_t id) const {
    if (id == 0) return 0;
    std::uint8_t bytes[detail::kMaxIdCards];
    int n = 0;
    int mainSuit = 0;
    for (; n < detail::kMaxIdCards; ++n) {
        const auto b = static_cast<std::uint8_t>(static_cast<std::uint64_t>(id) >> (8 * n));
        if (b == 0) break;
        if ((b >> 4) < 1 || (b >> 4) > detail::kRanks || (b & 0xF) > 4) {
            throw std::invalid_argument("identifier byte " + std::to_string(b) + " is not a card byte");
        }
        bytes[n] = b;
        if ((b & 0xF) != 0) mainSuit = b & 0xF;
    }
    if (n < 5) return 0;

    std::array<std::uint32_t, 7> words{};
    int counter = 1;
    // Hands out suits 1, 2, 3, 4 in rotation. Seven suitless cards get 1, 2, 3, 4, 1, 2, 3, at
    // most two of a suit, so no false flush appears.
    auto nextSuit = [&counter] {
        const int s = counter;
        counter = counter == 4 ? 1 : counter + 1;
        return s;
    };
    for (int i = 0; i < n; ++i) {
        int suit = bytes[i] & 0xF;
        if (suit == 0) {
            suit = nextSuit();
            // Skips the suit that real suited cards use, as a filler card there could complete a
            // flush. With main suit 1 the fillers run 2, 3, 4, 2.
            if (suit == mainSuit) suit = nextSuit();
        }
        words[i] = detail::cardWord((bytes[i] >> 4) - 1, suit);
    }
    int best = 0;
    if (n == 5) {
        best = detail::fiveCardClass(words[0], words[1], words[2], words[3], words[4]);
    } else if (n == 6) {
        // Lower classes are better, so the search starts one above the worst class and any subset
        // replaces it.
        best = kNumHandClasses + 1;
        // Leaving out one card at a time gives the six five-card subsets.
        for (int skip = 0; skip < 6; ++skip) {
            std::uint32_t w[5];
            for (int i = 0, j = 0; i < 6; ++i) {
                if (i != skip) w[j++] = words[i];
            }
            best = std::min(best, detail::fiveCardClass(w[0], w[1], w[2], w[3], w[4]));
        }
    } else {
        best = evalSevenHand(words);
    }
    // Converts to the scale on which a larger number wins, the one showdowns compare.
    return handValueFromClass(best);
}

int TwoPlusTwoAdapter::evalSevenHand(const std::array<std::uint32_t, 7>& cards) noexcept {
    int best = kNumHandClasses + 1;
    for (const auto& p : m_permSeven) {
        best = std::min(best, detail::fiveCardClass(cards[p[0]], cards[p[1]], cards[p[2]], cards[p[3]], cards[p[4]]));
    }
    return best;
}

WinnersAndHandRanks TwoPlusTwoAdapter::getWinnersAndOptionalHandRanks(const ShowdownHands& hands, const Board& board,
                                                                      bool wantHandRanks) const {
    // The board is validated before claim() runs, because claim() uses the card as an array index.
    for (CardValue c : board) {
        if (!isRealCard(c)) throw std::invalid_argument("board must contain 5 valid CardValue's.");
    }
    if (!tableGenerated()) throw std::runtime_error("The hand rank table has not been generated.");
    std::array<bool, kDeckSize + 1> used{};
    auto claim = [&used](CardValue c, const std::string& where) {
        if (used[c]) throw std::invalid_argument(where + " repeats card " + cardToString(c));
        used[c] = true;
    };
    for (CardValue c : board) claim(c, "board");

    WinnersAndHandRanks result;
    std::int32_t best = 0;
    const std::int32_t boardValue = handValueOfCards(board.data(), board.size());
    for (int slot = 0; slot < kMaxShowdownSlots; ++slot) {
        const Hand& hand = hands[slot];
        // Only a seat with both cards empty is skipped; one card alone fails the next check and
        // throws.
        if (isEmptySlot(hand[0]) && isEmptySlot(hand[1])) continue;
        const std::string where = "showdown slot " + std::to_string(slot);
        if (!isRealCard(hand[0]) || !isRealCard(hand[1])) {
            throw std::invalid_argument(where + " must hold two cards (1-52) or none");
        }
        claim(hand[0], where);
        claim(hand[1], where);
        const std::array<CardValue, 7> cards{hand[0], hand[1], board[0], board[1], board[2], board[3], board[4]};
        const std::int32_t p = handValueOfCards(cards.data(), cards.size());
        // A better hand restarts the winner list and an equal one joins it: values 10, 20, 20 in
        // slots 0 to 2 leave winners 1 and 2. Entries beyond winnerCount may be left over from a
        // beaten hand, so read only the first winnerCount.
        if (p > best) {
            best = p;
            result.winnerCount = 0;
        }
        if (p == best) result.winners[result.winnerCount++] = static_cast<std::uint8_t>(slot);
        if (wantHandRanks) {
            // The board's own category and rank go along so that getHandRanks can flag a hand that
            // merely plays the board.
            result.handRanks[slot] = getHandRanks(handCategory(p), rankInCategory(p), handCategory(boardValue),
                                                  rankInCategory(boardValue), hand, board);
        }
    }
    return result;
}

}  // namespace Kestrune
