/*
 * Writes a set of hand classes as compact text. Each class is first marked in a table by its high
 * and low rank, and the tables are then read back in a fixed order: pairs, offsuit, suited. The
 * output therefore does not depend on the input order, and a repeated class appears once.
 * Neighbouring low ranks under the same high card merge into one item.
 */
#include "engine/cards/range_text.h"

#include <array>
#include <stdexcept>

namespace Kestrune::StringConversion {
namespace {

// marks[low - 1] for one row; a row's classes differ only by their low rank.
using Row = std::array<bool, 13>;

std::string className(CardRank high, CardRank low, char kind) {
    std::string s{kRankChars[high - 1], kRankChars[low - 1]};
    if (kind != 0) s += kind;
    return s;
}

// Appends the maximal runs of row (ranks 1..count), naming each class with nameOf(rank).
template <typename NameOf>
void appendRuns(std::string& out, const Row& row, int count, NameOf nameOf) {
    int r = 0;
    while (r < count) {
        if (!row[r]) {
            ++r;
            continue;
        }
        // With low ranks 2, 3, 4 and 6 marked in the offsuit ace row, the runs come out as
        // "A2o-A4o, A6o".
        int end = r;
        while (end + 1 < count && row[end + 1]) ++end;
        // out is shared by all rows, so this also separates the first run of a row from the
        // previous row's last.
        if (!out.empty()) out += ", ";
        out += nameOf(static_cast<CardRank>(r + 1));
        if (end > r) {
            out += '-';
            out += nameOf(static_cast<CardRank>(end + 1));
        }
        r = end + 1;
    }
}

}  // namespace

std::string rangeToString(std::span<const IsomorphicHands> hands) {
    Row pairs{};
    // 14 entries let ranks 1-13 index directly; no low rank lies below TWO, so rows 0 and 1 stay
    // empty.
    std::array<Row, 14> suited{};   // indexed by high rank
    std::array<Row, 14> offsuit{};
    for (const IsomorphicHands h : hands) {
        // All combinations of a class share their two ranks, so the first one is enough to find
        // them.
        const Hand& first = g_canonicalList[getPrevNumOfCanonicalHandsFromIsoHand(h)];
        if (first[0] == NUM_OF_CARDS || first[1] == NUM_OF_CARDS) {
            throw std::invalid_argument("cardValue cannot be NUM_OF_CARDS.");
        }
        const CardRank high = rankOf(first[0]);
        const CardRank low = rankOf(first[1]);
        if (high == low) {
            pairs[high - 1] = true;
            continue;
        }
        // The ranks differ here, so a two in first place means that the second card is higher.
        if (high == TWO) throw std::invalid_argument("Hand must be ordered with highest value card first.");
        (isIsoHandSuited(h) ? suited : offsuit)[high][low - 1] = true;
    }

    std::string out;
    appendRuns(out, pairs, 13, [](CardRank r) { return className(r, r, 0); });
    for (int high = ACE; high >= THREE; --high) {
        const auto hr = static_cast<CardRank>(high);
        // Only ranks below the high card are scanned: for THREE the count is 1, leaving just the
        // two.
        appendRuns(out, offsuit[high], high - 1, [hr](CardRank low) { return className(hr, low, 'o'); });
    }
    for (int high = ACE; high >= THREE; --high) {
        const auto hr = static_cast<CardRank>(high);
        appendRuns(out, suited[high], high - 1, [hr](CardRank low) { return className(hr, low, 's'); });
    }
    return out;
}

}  // namespace Kestrune::StringConversion
