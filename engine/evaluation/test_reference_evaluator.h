// A best-five-of-n evaluator written for tests: obviously correct and slow, the reference the
// lookup-table evaluator and the solver's showdown values are checked against.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "engine/cards/card.h"

namespace Kestrune::testing {

// Reference evaluator: category (1 = high card .. 9 = straight flush) then the ranks that break
// ties (2..14), compared lexicographically; the best five of n cards by brute force.
using RefKey = std::array<int, 6>;

inline RefKey referenceFive(const std::array<CardValue, 5>& cards) {
    std::array<int, 5> ranks{};
    bool flush = true;
    for (int i = 0; i < 5; ++i) {
        ranks[i] = rankOf(cards[i]) + 1;
        flush = flush && suitOf(cards[i]) == suitOf(cards[0]);
    }
    std::sort(ranks.begin(), ranks.end(), std::greater<>());
    std::map<int, int> counts;
    for (int r : ranks) ++counts[r];
    // Ranks ordered by multiplicity, then rank.
    std::vector<std::pair<int, int>> groups;
    for (auto [r, n] : counts) groups.emplace_back(n, r);
    std::sort(groups.begin(), groups.end(), std::greater<>());
    int straightTop = 0;
    if (counts.size() == 5 && ranks[0] - ranks[4] == 4) straightTop = ranks[0];
    if (ranks == std::array<int, 5>{14, 5, 4, 3, 2}) straightTop = 5;

    if (straightTop && flush) return {9, straightTop};
    if (groups[0].first == 4) return {8, groups[0].second, groups[1].second};
    if (groups[0].first == 3 && groups[1].first == 2) return {7, groups[0].second, groups[1].second};
    if (flush) return {6, ranks[0], ranks[1], ranks[2], ranks[3], ranks[4]};
    if (straightTop) return {5, straightTop};
    if (groups[0].first == 3) return {4, groups[0].second, groups[1].second, groups[2].second};
    if (groups[0].first == 2 && groups[1].first == 2) return {3, groups[0].second, groups[1].second, groups[2].second};
    if (groups[0].first == 2) return {2, groups[0].second, groups[1].second, groups[2].second, groups[3].second};
    return {1, ranks[0], ranks[1], ranks[2], ranks[3], ranks[4]};
}

inline RefKey referenceBest(const std::vector<CardValue>& cards) {
    RefKey best{};
    const int n = static_cast<int>(cards.size());
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c)
                for (int d = c + 1; d < n; ++d)
                    for (int e = d + 1; e < n; ++e)
                        best = std::max(best, referenceFive({cards[a], cards[b], cards[c], cards[d], cards[e]}));
    return best;
}

}  // namespace Kestrune::testing
