// The plain records a node query hands across the flat interface, and their allocation and
// release. Every array in them comes from the engine's allocator and goes back through
// releaseAllHandsResult (deleteAllHandsResultsVec_C).
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One combination of a player. A combination outside the player's hand list has null pointers,
// zero counts and weights 0. The other player's records (see AllHandsResultsVec_C) carry values
// and weights only.
typedef struct HandResult_C {
    double* strategy;  // one probability per action, in action order
    uint64_t strategyCount;
    double* values;  // EV, equity, EQR
    uint64_t valueCount;
    bool* madeHands;  // 34 flags, MadeHandCategory order
    uint64_t madeHandCount;
    double weight;  // reach weight
    // Reach weight x the opponent's reach on combinations sharing no card with this one: its share
    // of every range-wide figure; 0 when the combination is not in play at the node.
    double matchupWeight;
    double* actionValues;       // per action, in action order: EV, equity, EQR of taking it
    uint64_t actionValueCount;  // 3 x strategyCount
    bool locked;                // the acting player's combination plays a node lock here
} HandResult_C;

// The node a path leads to.
typedef struct AllHandsResultsVec_C {
    HandResult_C* handResults;  // by canonical index, or null
    uint64_t handResultCount;   // 1326, or 0 when there is nothing to report
    int64_t* actionKinds;       // PostFlopActionsEnum values
    int64_t* betAmounts;        // the acting player's street commitment after each action
    uint64_t actionCount;       // 0 unless the node is a decision node
    uint32_t nodeKind;          // 0 decision, 1 chance, 2 terminal
    uint32_t spare;             // always 0
    int64_t player;             // 0 OOP, 1 IP, -1 nobody
    uint64_t* path;             // copy of the path asked for
    uint64_t pathLength;
    // At a decision node: the chips in the middle (the street's starting pot plus both players'
    // chips on the street) and the pot every EQR divides by (the street's starting pot plus twice
    // the smaller street commitment).
    uint64_t pot;
    uint64_t eqrPot;
    // The other player's combinations at the node (player 1 - player), as handResults: values,
    // reach and matchup weights; or null.
    HandResult_C* opponentResults;
    uint64_t opponentResultCount;  // 1326, or 0
} AllHandsResultsVec_C;

// A decision node's actions; all zero for any other node.
typedef struct NodeActions_C {
    int64_t* actionKinds;
    int64_t* betAmounts;
    uint64_t count;
} NodeActions_C;

#ifdef __cplusplus
}  // extern "C"

#include <cstddef>
#include <utility>

#include "engine/results/post_flop_action_node_results.h"
#include "engine/spot/post_flop_starting_game_state.h"
#include "engine/tree/game_node.h"

namespace Kestrune {

// One record per canonical index (always 1326): for combinations with a hand index h in lookUp,
// the strategies of h widened to double, (EV, equity, EQR) of h, (EV, equity, EQR) of each of its
// actions, the 34 made-hand flags of the combination and its reach and matchup weights; empty
// records elsewhere. Results without actions (the other player's) give no strategy and no
// action values, results without made hands no flags. The caller releases the array with
// releaseHandResults. Errors: std::out_of_range "Index is out of range." for an index beyond an
// array, std::bad_alloc (nothing leaks).
std::pair<HandResult_C*, std::uint64_t> allocateAllHandsResultsVec(const PostFlopActionNodeResults& results,
                                                                   const ReverseLookUp& lookUp);

// Frees count records and their arrays; null does nothing.
void releaseHandResults(HandResult_C* records, std::uint64_t count) noexcept;

// The actions of a decision node as new arrays, widened to 64 bits.
NodeActions_C allocateNodeActions(const PostFlopActionsEnum* actions, const std::uint32_t* bets, std::size_t count);

// Frees every array of result and zeroes it (counts, lengths and pointers), so that a second
// release does nothing.
void releaseAllHandsResult(AllHandsResultsVec_C& result) noexcept;
void releaseNodeActions(NodeActions_C& actions) noexcept;

}  // namespace Kestrune
#endif
