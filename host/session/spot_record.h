// Payload -> the engine's flat spot record.
#pragma once

#include <array>
#include <vector>

#include "engine/api/spot_record.h"
#include "host/protocol/default_spot.h"
#include "host/protocol/starting_params.h"

namespace Kestrune::Host {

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

}  // namespace Kestrune::Host
