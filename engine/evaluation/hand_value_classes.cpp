/*
 * Numbers the distinct five-card poker hands from 1, the strongest, downwards, and answers hand
 * queries from the tables this fills. buildTables stores each class twice: under five-card keys
 * (rank mask or prime product) for fiveCardClass, and as a hand value under ranks for
 * bestHandValue. handValueOfCards turns cards into rank counts and a flush mask and passes them to
 * bestHandValue, which picks the category and reads one entry. The tables are built once, on first
 * use, and only read afterwards.
 */
#include "engine/evaluation/hand_value_classes.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <stdexcept>

namespace Kestrune::detail {
namespace {

constexpr unsigned kAllRanks = (1u << kRanks) - 1;

// An empty mask gives -1, which is no valid table index, so callers must leave at least one rank
// in the mask.
int highestRank(unsigned mask) noexcept { return std::bit_width(mask) - 1; }

// Each step clears the lowest set bit, so the five highest ranks remain; a mask with five or fewer
// bits is returned unchanged.
unsigned topFive(unsigned mask) noexcept {
    while (std::popcount(mask) > 5) mask &= mask - 1;
    return mask;
}

// Reads the ranks as digits in base 13: index3(12, 11, 10) is (12 * 13 + 11) * 13 + 10 = 2181. The
// order of the arguments matters, so kickers must be passed from high to low, as they are stored.
std::size_t index3(int a, int b, int c) noexcept { return (static_cast<std::size_t>(a) * kRanks + b) * kRanks + c; }
std::size_t index4(int a, int b, int c, int d) noexcept { return index3(a, b, c) * kRanks + d; }

// Multiplying primes gives a key that does not depend on card order, and unique factorisation
// keeps different rank counts apart.
std::uint32_t primePower(int rank, int times) noexcept {
    std::uint32_t p = 1;
    for (int i = 0; i < times; ++i) p *= kRankPrimes[rank];
    return p;
}

// Enumerates the classes from the strongest down: within a category hands compare by their
// ranks ordered by multiplicity then rank, so walking every loop from the ace downwards visits
// the classes in strength order. Rank masks with the same number of bits compare like the
// descending rank tuples they stand for.
HandClassTables buildTables() {
    HandClassTables t;
    t.trips.assign(static_cast<std::size_t>(kRanks) * kRanks * kRanks, 0);
    t.twoPair.assign(t.trips.size(), 0);
    t.pair.assign(t.trips.size() * kRanks, 0);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> paired;

    int v = 0;
    // Classes are handed out in call order, so moving any of the loops below would change the
    // strength order.
    auto next = [&v] { return static_cast<std::uint16_t>(++v); };
    auto value = [](std::uint16_t cls) { return static_cast<std::uint16_t>(handValueFromClass(cls)); };
    // Rank 0 is the two and 12 the ace. Top 3 is the five-high straight, whose ace sits apart from
    // the low ranks: 0x100F has bits 12 and 0 to 3. Top 12 gives 0x1F00.
    auto runMask = [](int top) { return top == 3 ? 0x100Fu : 0x1Fu << (top - 4); };

    std::array<std::uint16_t, kRanks> straightFlushClass{};
    for (int top = 12; top >= 3; --top) {
        straightFlushClass[top] = next();
        t.m_flushes[runMask(top)] = straightFlushClass[top];
    }
    for (int q = 12; q >= 0; --q) {
        for (int k = 12; k >= 0; --k) {
            if (k == q) continue;
            const auto cls = next();
            t.quads[q][k] = value(cls);
            paired.emplace_back(primePower(q, 4) * primePower(k, 1), cls);
        }
    }
    for (int tr = 12; tr >= 0; --tr) {
        for (int p = 12; p >= 0; --p) {
            if (p == tr) continue;
            const auto cls = next();
            t.fullHouse[tr][p] = value(cls);
            paired.emplace_back(primePower(tr, 3) * primePower(p, 2), cls);
        }
    }
    for (unsigned m = kAllRanks; m > 0; --m) {
        // The ten straight masks already hold straight flush classes, so they are skipped here:
        // 1287 five-rank masks less 10 leaves 1277 flushes.
        if (std::popcount(m) == 5 && straightTop(m) < 0) t.m_flushes[m] = next();
    }
    for (int top = 12; top >= 3; --top) {
        const auto cls = next();
        // Straights and high cards share m_uniqueFive, as both have five different ranks; the last
        // loop skips the straight masks to keep these entries.
        t.m_uniqueFive[runMask(top)] = cls;
        t.straight[top] = value(cls);
    }
    for (int tr = 12; tr >= 0; --tr) {
        for (int k1 = 12; k1 >= 0; --k1) {
            for (int k2 = k1 - 1; k2 >= 0; --k2) {
                if (k1 == tr || k2 == tr) continue;
                const auto cls = next();
                t.trips[index3(tr, k1, k2)] = value(cls);
                paired.emplace_back(primePower(tr, 3) * primePower(k1, 1) * primePower(k2, 1), cls);
            }
        }
    }
    for (int p1 = 12; p1 >= 0; --p1) {
        for (int p2 = p1 - 1; p2 >= 0; --p2) {
            for (int k = 12; k >= 0; --k) {
                if (k == p1 || k == p2) continue;
                const auto cls = next();
                t.twoPair[index3(p1, p2, k)] = value(cls);
                paired.emplace_back(primePower(p1, 2) * primePower(p2, 2) * primePower(k, 1), cls);
            }
        }
    }
    for (int p = 12; p >= 0; --p) {
        for (int k1 = 12; k1 >= 0; --k1) {
            for (int k2 = k1 - 1; k2 >= 0; --k2) {
                for (int k3 = k2 - 1; k3 >= 0; --k3) {
                    if (k1 == p || k2 == p || k3 == p) continue;
                    const auto cls = next();
                    t.pair[index4(p, k1, k2, k3)] = value(cls);
                    paired.emplace_back(primePower(p, 2) * primePower(k1, 1) * primePower(k2, 1) * primePower(k3, 1),
                                        cls);
                }
            }
        }
    }
    for (unsigned m = kAllRanks; m > 0; --m) {
        if (std::popcount(m) != 5 || straightTop(m) >= 0) continue;
        const auto cls = next();
        t.m_uniqueFive[m] = cls;
        t.highCard[m] = value(cls);
    }
    // The loops give 10 + 156 + 156 + 1277 + 10 + 858 + 858 + 2860 + 1277 = 7462 classes.
    if (v != kNumHandClasses) throw std::logic_error("hand class enumeration is incomplete");

    // fiveCardClass searches the products by bisection, so they must be ascending; the classes go
    // to a second vector at the same positions.
    std::sort(paired.begin(), paired.end());
    for (const auto& [product, cls] : paired) {
        t.m_pairedProducts.push_back(product);
        t.m_pairedClasses.push_back(cls);
    }
    for (unsigned m = 0; m <= kAllRanks; ++m) {
        if (std::popcount(m) < 5) continue;
        const int top = straightTop(m);
        // The straight must be tried before topFive: for suited A K 5 4 3 2 the top five ranks are
        // A K 5 4 3, a plain flush, although the hand holds a five-high straight flush.
        t.bestFlush[m] = value(top >= 0 ? straightFlushClass[top] : t.m_flushes[topFive(m)]);
    }
    return t;
}

}  // namespace

const HandClassTables& handClassTables() {
    // Initialisation of a local static is thread-safe in C++, so parallel tasks may make the first
    // call together.
    static const HandClassTables tables = buildTables();
    return tables;
}

// Each argument carries its rank bit from bit 16 up, its suit in bits 12 to 15 and its prime in
// the low byte. The result is 0 when no class matches.
int fiveCardClass(std::uint32_t c1, std::uint32_t c2, std::uint32_t c3, std::uint32_t c4, std::uint32_t c5) noexcept {
    const auto& t = handClassTables();
    const std::uint32_t q = (c1 | c2 | c3 | c4 | c5) >> 16;
    if (q >= HandClassTables::kMaskEntries) return 0;
    // A suit bit survives the AND only if all five cards have it.
    if ((c1 & c2 & c3 & c4 & c5 & 0xF000u) != 0) return t.m_flushes[q];
    if (t.m_uniqueFive[q] != 0) return t.m_uniqueFive[q];
    const std::uint32_t product = (c1 & 0xFF) * (c2 & 0xFF) * (c3 & 0xFF) * (c4 & 0xFF) * (c5 & 0xFF);
    const auto it = std::lower_bound(t.m_pairedProducts.begin(), t.m_pairedProducts.end(), product);
    // lower_bound returns the first product not below the key, so equality must still be checked.
    if (it == t.m_pairedProducts.end() || *it != product) return 0;
    return t.m_pairedClasses[static_cast<std::size_t>(it - t.m_pairedProducts.begin())];
}

std::int32_t bestHandValue(const std::uint8_t* rankCounts, unsigned flushMask) noexcept {
    const auto& t = handClassTables();
    // Testing the flush first is right for up to seven cards: five different ranks leave only two
    // more cards, too few for quads or a full house.
    if (std::popcount(flushMask) >= 5) return t.bestFlush[flushMask & kAllRanks];

    unsigned mask = 0;
    int quad = -1;
    int trips[2] = {-1, -1};
    int pairs[3] = {-1, -1, -1};
    int numTrips = 0;
    int numPairs = 0;
    // Going down from the ace puts the highest trips and pairs first in their arrays. The array
    // sizes suffice for seven cards, which hold at most two trips or three pairs.
    for (int r = 12; r >= 0; --r) {
        switch (rankCounts[r]) {
            // This continue acts on the for loop, so an absent rank never reaches the mask update
            // after the switch.
            case 0: continue;
            case 1: break;
            case 2: if (numPairs < 3) pairs[numPairs++] = r; break;
            case 3: if (numTrips < 2) trips[numTrips++] = r; break;
            default: quad = r; break;
        }
        mask |= 1u << r;
    }
    // The mask keeps paired ranks as well, so with K K K K Q Q J the kicker is the queen.
    if (quad >= 0) return t.quads[quad][highestRank(mask & ~(1u << quad))];
    // Of two trips the lower one serves as the pair: A A A K K K 2 is aces full of kings.
    if (numTrips == 2) return t.fullHouse[trips[0]][trips[1]];
    if (numTrips == 1 && numPairs > 0) return t.fullHouse[trips[0]][pairs[0]];
    if (const int top = straightTop(mask); top >= 0) return t.straight[top];
    if (numTrips == 1) {
        const unsigned rest = mask & ~(1u << trips[0]);
        const int k1 = highestRank(rest);
        return t.trips[index3(trips[0], k1, highestRank(rest & ~(1u << k1)))];
    }
    if (numPairs >= 2) {
        // A third pair still competes as kicker: A A K K 2 2 Q takes the queen, A A K K Q Q J also
        // takes a queen, from the pair.
        const int kicker = highestRank(mask & ~(1u << pairs[0]) & ~(1u << pairs[1]));
        return t.twoPair[index3(pairs[0], pairs[1], kicker)];
    }
    if (numPairs == 1) {
        unsigned rest = mask & ~(1u << pairs[0]);
        const int k1 = highestRank(rest);
        rest &= ~(1u << k1);
        const int k2 = highestRank(rest);
        rest &= ~(1u << k2);
        return t.pair[index4(pairs[0], k1, k2, highestRank(rest))];
    }
    return t.highCard[topFive(mask)];
}

}  // namespace Kestrune::detail

namespace Kestrune {

// Needs at least five different real cards, numbered 1 to 52; neither range nor repeats are
// checked, and a 0 would wrap around and index outside the arrays.
std::int32_t handValueOfCards(const CardValue* cards, std::size_t n) noexcept {
    std::uint8_t rankCounts[detail::kRanks] = {};
    unsigned suitMasks[4] = {};
    unsigned suitCounts[4] = {};
    for (std::size_t i = 0; i < n; ++i) {
        // Card 52 becomes code 51, which splits into rank 51 >> 2 = 12 and suit 51 & 3 = 3.
        const unsigned code = cards[i] - 1u;
        ++rankCounts[code >> 2];
        suitMasks[code & 3] |= 1u << (code >> 2);
        ++suitCounts[code & 3];
    }
    unsigned flushMask = 0;
    for (int s = 0; s < 4; ++s) {
        // With seven cards at most one suit can reach five, so no later suit overwrites the mask.
        if (suitCounts[s] >= 5) flushMask = suitMasks[s];
    }
    return detail::bestHandValue(rankCounts, flushMask);
}

}  // namespace Kestrune
