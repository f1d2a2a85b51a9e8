// Rules a spot payload must meet before it reaches the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/protocol/starting_params.h"

namespace Kestrune::Host {

// One message per broken rule, each naming the member ("board[2]: 53 is not a card (1-52)").
// Empty when the payload may be built. Beyond the field rules it refuses a board that repeats a
// card and a range that the board blocks entirely, which the engine cannot compute with, the
// problems of every node lock (nodeLockProblems) and a path locked twice.
std::vector<std::string> validationProblems(const IPostFlopStartingParameters& params);

// What a lock's entries mean, one message per problem, each prefixed with where ("nodeLocks[0]";
// empty: none): a set with no entry; hands that are neither "all" nor readable range text, carry
// weights, or name nothing; frequencies missing, negative, not summing to 1 within 1e-6, or not
// as many as the first entry's. Whether the path exists and the node has that many actions only
// the built tree can tell.
std::vector<std::string> nodeLockProblems(const NodeLockSpec& lock, const std::string& where);

// The combinations a lock without problems names, by canonical index, and the frequencies each
// plays (later entries override earlier ones): the engine's form of a lock.
struct LockedCombos {
    std::vector<std::uint8_t> locked;  // 1326 flags
    std::vector<double> frequencies;   // 1326 x actions, entry c x actions + a
    std::size_t actions = 0;
};
LockedCombos lockedCombos(const NodeLockSpec& lock);

// "[0, 1, 14]".
std::string pathText(const std::vector<std::uint64_t>& path);

// True when validationProblems is empty.
bool validate_starting_params(const IPostFlopStartingParameters& params);

}  // namespace Kestrune::Host
