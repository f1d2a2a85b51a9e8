// Made-hand and draw classification of TwoPlusTwoAdapter: which of the 34 categories a hand
// holds on a board.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "engine/evaluation/hand_value_classes.h"
#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune {
namespace {

using Internal::RankSlots;
using Internal::StraightLookUps;

constexpr int kFlopCards = 3;

// Number of dealt board cards (3..5) after checking the board: a real flop, then an optional turn
// and an optional river after it, no card twice.
int dealtCards(const Board& board) {
    // NUM_OF_CARDS marks a slot not dealt yet, which is accepted for the turn and the river but
    // not for the flop.
    for (int i = 0; i < 5; ++i) {
        const CardValue c = board[i];
        if (c == NUM_OF_CARDS) {
            if (i < kFlopCards) throw std::invalid_argument("cardValue cannot be NUM_OF_CARDS.");
            continue;
        }
        if (!isRealCard(c)) {
            throw std::invalid_argument("board card " + std::to_string(static_cast<int>(c)) + " is not a card (1-52)");
        }
        // Refusing a river without a turn keeps the dealt cards a gapless prefix of the board, so
        // callers can loop over i < dealt without testing for empty slots.
        if (i == 4 && board[3] == NUM_OF_CARDS) throw std::invalid_argument("board has a river card but no turn card");
        for (int j = 0; j < i; ++j) {
            if (board[j] == c) throw std::invalid_argument("board repeats card " + cardToString(c));
        }
    }
    return board[3] == NUM_OF_CARDS ? 3 : board[4] == NUM_OF_CARDS ? 4 : 5;
}

void checkHand(const Hand& hand) {
    if (!isRealCard(hand[0]) || !isRealCard(hand[1]) || hand[0] == hand[1]) {
        throw std::invalid_argument("The two cards of hand cannot be the same.");
    }
}

// Checks hand and board together; returns the number of dealt board cards.
int checkHandOnBoard(const Hand& hand, const Board& board) {
    // Hand and board are each validated first, so the comparison below works on real cards and
    // leaves the undealt slots out.
    checkHand(hand);
    const int dealt = dealtCards(board);
    for (int i = 0; i < dealt; ++i) {
        if (board[i] == hand[0] || board[i] == hand[1]) {
            throw std::invalid_argument("hand card " + cardToString(board[i]) + " is also on the board");
        }
    }
    return dealt;
}

// Appends categories in call order and stamps the board flag on all of them at the end. Entries
// past count keep their zero and false defaults.
class RecordBuilder {
public:
    void add(MadeHandCategory c) { m_record.categories[m_record.count++] = static_cast<std::uint8_t>(c); }
    // Takes a flag index as it is, for the straight type that comes out of the lookup as a number.
    void add(std::uint8_t c) { m_record.categories[m_record.count++] = c; }
    HandRankRecord finish(bool boardPlays) {
        for (int i = 0; i < m_record.count; ++i) m_record.boardPlays[i] = boardPlays;
        return m_record;
    }

private:
    HandRankRecord m_record;
};

}  // namespace

// Builds the record in two parts: the made hand from the given category and rank, then the flop
// and turn draws, worked out afresh from the cards. The category and rank must belong to this same
// hand and board, because the switch takes them as given. The board's pair of values serves just
// the final comparison.
HandRankRecord TwoPlusTwoAdapter::getHandRanks(std::int32_t category, std::int32_t rank, std::int32_t boardCategory,
                                               std::int32_t boardRank, const Hand& hand, const Board& board) const {
    const int dealt = checkHandOnBoard(hand, board);
    // The straight lookups used below are built along with the hand-rank table, so they cannot be
    // consulted before it exists.
    if (!tableGenerated()) {
        throw std::runtime_error("You must generate the look up tables before trying to look up values.");
    }
    RecordBuilder record;
    switch (category) {
        case HIGH_CARD:
            record.add(MadeHandCategory::highCard);
            // The ace has to be in the hand; an ace on the board leaves the hand at plain
            // highCard.
            if (rankOf(hand[0]) == ACE || rankOf(hand[1]) == ACE) record.add(MadeHandCategory::aceHigh);
            break;
        case ONE_PAIR:
            record.add(MadeHandCategory::pair);
            record.add(getPairType(hand, board));
            break;
        case TWO_PAIR:
            record.add(MadeHandCategory::twoPair);
            if (isTopTwoPair(hand, board)) record.add(MadeHandCategory::topTwoPair);
            break;
        case THREE_OF_A_KIND:
            record.add(MadeHandCategory::threeOfAKind);
            // A pocket pair beside three of another rank would be a full house, so in this
            // category a pocket pair means that its third card is on the board.
            if (rankOf(hand[0]) == rankOf(hand[1])) record.add(MadeHandCategory::set);
            break;
        case STRAIGHT: {
            record.add(MadeHandCategory::straight);
            // The board's ranks alone go into the slots, since the lookup takes the hand as a
            // separate argument.
            RankSlots boardSlots{};
            for (int i = 0; i < dealt; ++i) Internal::addCardRank(boardSlots, board[i]);
            const std::uint8_t type = m_straightLookUps.lookUpStraightType(boardSlots, hand);
            if (type != StraightLookUps::NUT_STRAIGHT && type != StraightLookUps::MIDDLE_STRAIGHT &&
                type != StraightLookUps::BOTTOM_STRAIGHT) {
                throw std::runtime_error("Straight type lookup has encountered an error.");
            }
            // The type is stored directly as a flag index, so the three StraightLookUps constants
            // must equal the numbers of nutStraight, middleStraight and bottomStraight in
            // MadeHandCategory.
            record.add(type);
            break;
        }
        case FLUSH:
            record.add(MadeHandCategory::flush);
            if (isNutFlush(hand, board)) record.add(MadeHandCategory::nutFlush);
            break;
        case FULL_HOUSE: record.add(MadeHandCategory::fullHouse); break;
        case FOUR_OF_A_KIND: record.add(MadeHandCategory::fourOfAKind); break;
        case STRAIGHT_FLUSH:
            // Ranks within straight flushes run from 1 (five-high) to 10 (royal): class 1 has the
            // value 36874, which is 36864 + 10.
            record.add(rank > 9 ? MadeHandCategory::royalFlush : MadeHandCategory::straightFlush);
            break;
        default: throw std::runtime_error("Category doesn't match any hank ranks.");
    }

    RankSlots slots{};
    Internal::addCardRank(slots, hand[0]);
    Internal::addCardRank(slots, hand[1]);
    for (int i = 0; i < kFlopCards; ++i) Internal::addCardRank(slots, board[i]);
    // Must be looked up before the turn card joins the same slots further down. The river is not
    // added, as no card follows it.
    const std::uint8_t flopDraw = m_straightLookUps.lookUpStraightDraw(slots);
    std::uint8_t turnDraw = StraightLookUps::NO_DRAW;
    // One above the highest category, so that without a turn card the "at most" tests below fail
    // and no turn draw is recorded.
    std::int32_t turnCategory = STRAIGHT_FLUSH + 1;
    // The turn sits last so that the first five cards are hand plus flop. Without a turn the sixth
    // entry is the empty marker, and it is not read because just five cards are passed.
    const std::array<CardValue, 6> cards{hand[0], hand[1], board[0], board[1], board[2], board[3]};
    const std::int32_t flopCategory = handCategory(handValueOfCards(cards.data(), 5));
    if (dealt > kFlopCards) {
        Internal::addCardRank(slots, board[3]);
        turnDraw = m_straightLookUps.lookUpStraightDraw(slots);
        turnCategory = handCategory(handValueOfCards(cards.data(), 6));
    }
    const std::int32_t flushDraws = flopTurnHasFlushDraw(hand, board);
    // Flush draws and straight draws have different limits: a made straight (5) can still improve
    // to a flush, so it keeps its flush draw, while a straight draw needs a category of at most
    // three of a kind (4).
    const bool flopFlushDraw = (flushDraws & 0x1) != 0 && flopCategory <= STRAIGHT;
    const bool turnFlushDraw = (flushDraws & 0x100) != 0 && turnCategory <= STRAIGHT;
    const bool flopBelowStraight = flopCategory <= THREE_OF_A_KIND;
    const bool turnBelowStraight = turnCategory <= THREE_OF_A_KIND;

    // Draws describe their own street and stay in the record after they complete. Four hearts on
    // the flop and a fifth on the turn give flopFlushDraw without turnFlushDraw.
    if (flopFlushDraw) record.add(MadeHandCategory::flopFlushDraw);
    if (turnFlushDraw) record.add(MadeHandCategory::turnFlushDraw);
    if (flopBelowStraight && flopDraw == StraightLookUps::OPEN_ENDED) record.add(MadeHandCategory::flopOesd);
    if (turnBelowStraight && turnDraw == StraightLookUps::OPEN_ENDED) record.add(MadeHandCategory::turnOesd);
    if (flopBelowStraight && flopDraw == StraightLookUps::GUTSHOT) record.add(MadeHandCategory::flopGutShot);
    if (turnBelowStraight && turnDraw == StraightLookUps::GUTSHOT) record.add(MadeHandCategory::turnGutShot);
    if (flopBelowStraight && flopDraw == StraightLookUps::DOUBLE_GUTSHOT) {
        record.add(MadeHandCategory::flopDoubleGutShot);
    }
    if (turnBelowStraight && turnDraw == StraightLookUps::DOUBLE_GUTSHOT) {
        record.add(MadeHandCategory::turnDoubleGutShot);
    }
    // Pocket pairs get these flags in addition to the general ones above, with the three kinds of
    // straight draw merged into one flag per street.
    if (rankOf(hand[0]) == rankOf(hand[1])) {
        if (flopBelowStraight && flopDraw != StraightLookUps::NO_DRAW) record.add(MadeHandCategory::ppFlopStraightDraw);
        if (turnBelowStraight && turnDraw != StraightLookUps::NO_DRAW) record.add(MadeHandCategory::ppTurnStraightDraw);
        if (flopFlushDraw) record.add(MadeHandCategory::ppFlopFlushDraw);
        if (turnFlushDraw) record.add(MadeHandCategory::ppTurnFlushDraw);
    }
    // Equal category and rank mean the hand adds nothing to the board's own value. The flag goes
    // on every entry, draws included.
    return record.finish(category == boardCategory && rank == boardRank);
}

// Places a one-pair hand relative to the lowest and highest board ranks. The order of the tests
// matters: on Q-7-2, K-K is an overpair, while 5-5 is neither over nor under, matches no board
// rank and falls through to middlePair.
MadeHandCategory TwoPlusTwoAdapter::getPairType(const Hand& hand, const Board& board) {
    const int dealt = checkHandOnBoard(hand, board);
    // Both start outside the range of ranks, so the first board card sets them. A boardPair of 0
    // means that the board is unpaired.
    int low = ACE + 1;
    int high = 0;
    int boardPair = 0;
    bool seen[ACE + 1] = {};
    for (int i = 0; i < dealt; ++i) {
        const int r = rankOf(board[i]);
        low = std::min(low, r);
        high = std::max(high, r);
        if (seen[r]) boardPair = r;
        seen[r] = true;
    }
    const int r1 = rankOf(hand[0]);
    const int r2 = rankOf(hand[1]);
    if (r1 == r2 && high < r1) return MadeHandCategory::overPair;
    if (r1 == r2 && r1 < low) return MadeHandCategory::underPair;
    // The pair may lie wholly on the board: A-K on Q-Q-7 counts as top pair.
    if (high == r1 || high == r2 || boardPair == high) return MadeHandCategory::topPair;
    if (boardPair == low || r1 == low || r2 == low) return MadeHandCategory::bottomPair;
    return MadeHandCategory::middlePair;
}

bool TwoPlusTwoAdapter::isTopTwoPair(const Hand& hand, const Board& board) {
    const int dealt = checkHandOnBoard(hand, board);
    int count[ACE + 1] = {};
    for (int i = 0; i < dealt; ++i) ++count[rankOf(board[i])];
    int highest = 0;
    int second = 0;
    // Walks down from the ace to the two highest distinct board ranks: K-9-4 gives king and nine.
    // If the board shows a single rank, second stays 0, and the tests below treat that as absent.
    for (int r = ACE; r >= TWO; --r) {
        if (count[r] == 0) continue;
        if (highest == 0) {
            highest = r;
        } else {
            second = r;
            break;
        }
    }
    const int r1 = rankOf(hand[0]);
    const int r2 = rankOf(hand[1]);
    const bool highPaired = count[highest] >= 2;
    const bool secondPaired = second != 0 && count[second] >= 2;
    const bool holdsHigh = r1 == highest || r2 == highest;
    const bool holdsSecond = second != 0 && (r1 == second || r2 == second);
    // Each of the two top ranks may be paired by the board itself or by a hand card. On K-K-9-4 a
    // nine in the hand suffices; on K-9-4 the hand needs both a king and a nine.
    return (highPaired && secondPaired) || (highPaired && holdsSecond) || (secondPaired && holdsHigh) ||
           (second != 0 && ((r1 == highest && r2 == second) || (r1 == second && r2 == highest)));
}

bool TwoPlusTwoAdapter::isNutFlush(const Hand& hand, const Board& board) {
    const int dealt = checkHandOnBoard(hand, board);
    int suitCount[HEART + 1] = {};
    int flushSuit = 0;
    // At most one suit can appear three times among five cards, so the search can stop at the
    // first one that does.
    for (int i = 0; i < dealt && flushSuit == 0; ++i) {
        const int s = suitOf(board[i]);
        if (++suitCount[s] == 3) flushSuit = s;
    }
    if (flushSuit == 0) return false;
    for (int r = ACE; r >= TWO; --r) {
        const CardValue card = makeCard(static_cast<CardRank>(r), static_cast<SuitRanks>(flushSuit));
        bool onBoard = false;
        for (int i = 0; i < dealt; ++i) onBoard = onBoard || board[i] == card;
        // The first card of the suit not on the board, counted down from the ace, is the one that
        // makes the nut flush. With the ace and king of the suit on the board, the hand must hold
        // its queen.
        if (!onBoard) return hand[0] == card || hand[1] == card;
    }
    return false;
}

// Sets bit 0 for a draw on the flop and bit 8 for one on the turn, counting hand and board cards
// together. Two hearts in the hand, two on the flop and one on the turn give 0x1: the turn count
// is five, a finished flush and no draw.
std::int32_t TwoPlusTwoAdapter::flopTurnHasFlushDraw(const Hand& hand, const Board& board) {
    const int dealt = checkHandOnBoard(hand, board);
    int suitCount[HEART + 1] = {};
    ++suitCount[suitOf(hand[0])];
    ++suitCount[suitOf(hand[1])];
    for (int i = 0; i < kFlopCards; ++i) ++suitCount[suitOf(board[i])];
    // Captures the counts by reference, so the second call sees the turn card added in between.
    auto hasExactlyFour = [&suitCount] {
        for (int s = CLUB; s <= HEART; ++s) {
            if (suitCount[s] == 4) return true;
        }
        return false;
    };
    std::int32_t bits = hasExactlyFour() ? 0x1 : 0;
    if (dealt > kFlopCards) {
        ++suitCount[suitOf(board[3])];
        if (hasExactlyFour()) bits |= 0x100;
    }
    return bits;
}

}  // namespace Kestrune
