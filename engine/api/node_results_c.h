// Flat entry points for node queries: what every hand does at the node a path leads to, and the
// node's actions.
//
// A path is one number per step from the root: at a decision node the index of the action
// taken, at a chance node the card dealt (1..52, the actual card). No exception ever leaves: a
// failure writes one line to the solver's error lines, calls the caller's error callback with
// what was wrong and answers an all-zero record; getLastNodeQueryError_C says it too.
#pragma once

#include <cstdint>

#include "engine/results/all_hands_result.h"

namespace Kestrune {
class PostFlopGTOSolver;
}  // namespace Kestrune

extern "C" {

// Called once, on the calling thread and with no engine lock held, when a query fails: user is the
// pointer given with it, message what was wrong (valid for the call only).
typedef void (*NodeQueryErrorCallback_C)(void* user, const char* message);

// Every combination's average strategy, EV, equity, EQR, the values of each of its actions, made
// hands, reach and matchup weight for the acting player at the node `path` leads to, and the other
// player's values and weights there (decision nodes only; a chance or terminal node gets no hand
// records), the node's pot, actions, kind and player, and a copy of the path. Values are those of
// both players' average strategies, computed for the query by walking the subtree below the node
// (see engine/results/node_values.h); the walk reads the tree and changes nothing, so a query
// during a solve leaves the solve's results as they would be without it. A null path with
// a non-zero length reads as that many zeros. Release the answer with deleteAllHandsResultsVec_C.
// Queries on one solver are served one at a time (a second caller waits), queries on different
// solvers side by side; a query may run while the solver is solving (nodes are read under their
// locks), never while it builds. Before any build: player 0, kind 0, no records, no actions, and the callback once (from
// the actions part, "Root node is nullptr"). Null solver: all zero, no callback.
// Failure ("Get Node Hands Error: ..." on standard error, callback, all-zero answer): an action
// index beyond a node's actions, a step that is not a card (1-52), a card already on the board or
// not dealt by the tree, a step after the hand is over, allocation failure.
// Cost: a walk of the node's subtree per player (on all cores), the equity sweeps of both players
// (up to 1176 runouts on the flop) and 1326 classifications.
AllHandsResultsVec_C getHandsFromNode_C(Kestrune::PostFlopGTOSolver* solver, const uint64_t* path, uint64_t pathLength,
                                        NodeQueryErrorCallback_C errorCallback, void* user);

// The actions and bet amounts of the node `path` leads to; all zero for a chance or terminal
// node, a null solver, and on failure ("Get Node Actions Error: ..." on standard error, callback;
// "Root node is nullptr" before any build). Release with deleteNodeActions_C.
NodeActions_C getNodeActions_C(Kestrune::PostFlopGTOSolver* solver, const uint64_t* path, uint64_t pathLength,
                               NodeQueryErrorCallback_C errorCallback, void* user);

// Frees every array of result (hand records, actions, path) and zeroes the record, so that a
// second call does nothing. Null does nothing.
void deleteAllHandsResultsVec_C(AllHandsResultsVec_C* result);

// Frees both arrays of actions and zeroes it. Null does nothing.
void deleteNodeActions_C(NodeActions_C* actions);

// What made the calling thread's last failed query fail (the text written to standard error
// after the prefix); "" when its last query succeeded or it made none. Valid until the thread's
// next query.
const char* getLastNodeQueryError_C(void);

}  // extern "C"
