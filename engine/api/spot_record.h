// The flat spot record the host hands to the engine's build and estimate entry points.
// Plain data only: everything it points to stays the caller's and is borrowed for the call.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

// Sizes of one player on one street (outputs of the host's bet conversion).
typedef struct KestruneStreetSizes_C {
    const double* bets;
    uint64_t betCount;
    const double* raises;
    uint64_t raiseCount;
    uint8_t allIn;
} KestruneStreetSizes_C;

typedef struct PostFlopSpotRecord_C {
    const double* oopWeights;  // 1326 weights by canonical index
    const double* ipWeights;   // 1326 weights by canonical index
    const uint8_t* board;      // card codes 1..52 in dealing order
    uint64_t boardLength;
    uint64_t startingPot;
    uint64_t effectiveStack;
    double rake;
    uint64_t rakeCap;
    double allInThreshold;
    double mergingThreshold;
    uint64_t maxNumberOfActions;
    double targetExploitability;  // read by the solve, not by building
    // OOP flop, OOP turn, OOP river, IP flop, IP turn, IP river.
    KestruneStreetSizes_C sizes[6];
    uint8_t compressedStorage;  // non-zero: 16-bit regrets and strategy sums
} PostFlopSpotRecord_C;

#ifdef __cplusplus
}  // extern "C"

#include "engine/spot/post_flop_starting_game_state.h"

namespace Kestrune {

// The starting state a record describes: ranges through canonicalRangeFromWeights, the board
// bytes as card codes, rake cap as double, size lists copied, the storage mode set. Throws std::invalid_argument when a
// pointer the record needs is null.
PostFlopStartingGameState startingStateFromRecord(const PostFlopSpotRecord_C& record);

}  // namespace Kestrune
#endif
