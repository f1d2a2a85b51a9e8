/*
 * Flattens a spot payload into the engine's record: scalars are copied, ranges and board are
 * pointed to in the payload, and parsed bet sizes are kept in the object itself.
 */
#include "host/session/spot_record.h"

namespace Kestrune::Host {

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
    m_record.compressedStorage = static_cast<std::uint8_t>(p.compressedStorage ? 1 : 0);
    for (int g = 0; g < 6; ++g) {
        const PlayerStreetBets& s = p.*kStreetGroups[g].member;
        // Bets go to even slots and raises to odd ones: group 2 fills 4 and 5. Pointers are taken
        // only after both lists are stored, and later groups leave those slots alone.
        m_sizes[2 * g] = parse_bets(s.bets);
        m_sizes[2 * g + 1] = parse_bets(s.raises);
        m_record.sizes[g] = {m_sizes[2 * g].data(), m_sizes[2 * g].size(), m_sizes[2 * g + 1].data(),
                             m_sizes[2 * g + 1].size(), static_cast<std::uint8_t>(s.allIn ? 1 : 0)};
    }
}

}  // namespace Kestrune::Host
