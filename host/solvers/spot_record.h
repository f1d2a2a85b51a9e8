// Payload -> the engine's flat spot record, and the host's built-in spot.
#pragma once

#include <array>
#include <vector>

#include "engine/api/spot_record.h"
#include "host/solvers/starting_params.h"

namespace Kestrune::Host {

// One size per bet, same order: a MULTIPLIER bet becomes |((value - 1) * 100 - 100) / 300|, any
// other betType passes its value through unchanged.
std::vector<double> parse_bets(const std::vector<Bet>& bets);

// A flat record together with the size lists it points to. The record also points into the
// payload it was made from (ranges, board), which must outlive it. Not copyable: the record's
// pointers refer to this object.
class OwnedSpotRecord {
public:
    explicit OwnedSpotRecord(const IPostFlopStartingParameters& params);
    OwnedSpotRecord(const OwnedSpotRecord&) = delete;
    OwnedSpotRecord& operator=(const OwnedSpotRecord&) = delete;

    const PostFlopSpotRecord_C& record() const noexcept { return m_record; }

private:
    std::array<std::vector<double>, 12> m_sizes;  // bets and raises of the six groups
    PostFlopSpotRecord_C m_record{};
};

// The spot every new solver starts with: pot 25, stack 50 on Ah Jh Td 8d Qh, top 45 % of classes
// for OOP and 55 % for IP, one 55 % size everywhere, all-ins on.
IPostFlopStartingParameters defaultStartingParams();

}  // namespace Kestrune::Host
