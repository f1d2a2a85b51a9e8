/*
 * Builds the ready-made spot directly in code, with no JSON involved, and converts bet entries
 * into engine sizes. The two public functions do not depend on each other.
 */
#include "host/protocol/default_spot.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>

#include "host/protocol/percent_range.h"

namespace Kestrune::Host {

std::vector<double> parse_bets(const std::vector<Bet>& bets) {
    std::vector<double> sizes;
    sizes.reserve(bets.size());
    for (const Bet& b : bets) {
        // A multiplier of 4 gives ((4 - 1) * 100 - 100) / 300 = 0.667. Below 2 the quotient is
        // negative and fabs flips it, so 1.5 gives 0.167.
        sizes.push_back(b.betType == static_cast<std::uint8_t>(BetType::MULTIPLIER)
                            ? std::fabs(((b.value - 1) * 100 - 100) / 300)
                            : b.value);
    }
    return sizes;
}

namespace {

std::vector<double> percentRange(double fraction) {
    auto result = generate_range_from_percent(fraction);
    // The fractions passed in are constants of this code, so an error text means a wrong constant
    // and not bad input; hence an exception.
    if (const auto* error = std::get_if<std::string>(&result)) throw std::logic_error(*error);
    const auto& weights = std::get<RangeWeights>(result);
    return {weights.begin(), weights.end()};
}

}  // namespace

IPostFlopStartingParameters defaultStartingParams() {
    IPostFlopStartingParameters p;
    p.startingPot = 25;
    p.effectiveStack = 50;
    p.rake = 0;
    p.rakeCap = 0;
    p.allInThreshold = 0.67;
    p.mergingThreshold = 0.1;
    p.maxNumberOfActions = 4;
    p.targetExploitability = 0.5;
    p.board = {52, 40, 34, 26, 44};
    // 0.45 * 169 = 76.05 keeps 76 classes, and 0.55 * 169 = 92.95 is cut to 92.
    p.oopRange = percentRange(0.45);
    p.ipRange = percentRange(0.55);
    const PlayerStreetBets street{{{0.55, 0}}, {{0.55, 0}}, true};
    for (const StreetGroup& g : kStreetGroups) p.*g.member = street;
    return p;
}

}  // namespace Kestrune::Host
