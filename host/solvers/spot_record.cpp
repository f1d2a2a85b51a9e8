/*
 * Turns a spot payload into the flat record the engine reads, and supplies the default spot.
 * Scalars are copied, ranges and board are borrowed from the payload, and bet sizes are converted
 * into lists that the record object owns.
 */
#include "host/solvers/spot_record.h"

#include <cmath>
#include <stdexcept>

#include "host/utils/percent_range.h"

namespace Kestrune::Host {

std::vector<double> parse_bets(const std::vector<Bet>& bets) {
    std::vector<double> sizes;
    sizes.reserve(bets.size());
    for (const Bet& b : bets) {
        // A MULTIPLIER of 3 gives (200 - 100) / 300, about 0.333. Below 2 the quotient is negative
        // and fabs flips it, so 1.5 gives about 0.167.
        sizes.push_back(b.betType == static_cast<std::uint8_t>(BetType::MULTIPLIER)
                            ? std::fabs(((b.value - 1) * 100 - 100) / 300)
                            : b.value);
    }
    return sizes;
}

OwnedSpotRecord::OwnedSpotRecord(const IPostFlopStartingParameters& p) {
    m_record.oopWeights = p.oopRange.data();
    m_record.ipWeights = p.ipRange.data();
    m_record.board = p.board.data();
    m_record.boardLength = p.board.size();
    m_record.startingPot = p.startingPot;
    m_record.effectiveStack = p.effectiveStack;
    m_record.rake = p.rake;
    m_record.rakeCap = p.rakeCap;
    m_record.allInThreshold = p.allInThreshold;
    m_record.mergingThreshold = p.mergingThreshold;
    m_record.maxNumberOfActions = p.maxNumberOfActions;
    m_record.targetExploitability = p.targetExploitability;
    for (int g = 0; g < 6; ++g) {
        const PlayerStreetBets& s = p.*kStreetGroups[g].member;
        // Group g fills slots 2g and 2g + 1, so group 3 uses 6 for bets and 7 for raises. Pointers
        // are taken only after both lists are filled, because a later assignment could move their
        // storage.
        m_sizes[2 * g] = parse_bets(s.bets);
        m_sizes[2 * g + 1] = parse_bets(s.raises);
        m_record.sizes[g] = {m_sizes[2 * g].data(), m_sizes[2 * g].size(), m_sizes[2 * g + 1].data(),
                             m_sizes[2 * g + 1].size(), static_cast<std::uint8_t>(s.allIn ? 1 : 0)};
    }
}

namespace {

std::vector<double> percentRange(double fraction) {
    auto result = generate_range_from_percent(fraction);
    // The generator reports failure as a string alternative; throwing lets Host turn it into a
    // fatal start-up error.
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
    p.oopRange = percentRange(0.45);
    p.ipRange = percentRange(0.55);
    const PlayerStreetBets street{{{0.55, 0}}, {{0.55, 0}}, true};
    for (const StreetGroup& g : kStreetGroups) p.*g.member = street;
    return p;
}

}  // namespace Kestrune::Host
