// Tree-size estimation of a spot payload through the engine's flat entry point.
#pragma once

#include <cstdint>
#include <optional>

#include "host/protocol/starting_params.h"

namespace Kestrune {
class PostFlopGTOSolver;
}

namespace Kestrune::Host {

// Bytes the game tree of params needs, estimated by solver with isomorphism on (as the host always
// asks); 0 when the estimation was cancelled (cancelTreeSizeEstimation_C). nullopt when the engine
// reported a failure; its line is then on standard error. params must satisfy validationProblems;
// solver must not be null. Blocks for the whole count, on one worker per hardware thread.
std::optional<std::uint64_t> estimateTreeBytes(PostFlopGTOSolver* solver, const IPostFlopStartingParameters& params);

}  // namespace Kestrune::Host
