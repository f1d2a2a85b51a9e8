/*
 * Builds the flat record of a spot, has the engine count the tree's bytes, and turns an error
 * reported through the callback into nullopt.
 */
#include "host/session/tree_commands.h"

#include "engine/api/solver_c.h"
#include "host/session/spot_record.h"

namespace Kestrune::Host {
namespace {

// user: the caller's failure flag.
void onEstimationError(void* user, const char*) { *static_cast<bool*>(user) = true; }

}  // namespace

std::optional<std::uint64_t> estimateTreeBytes(PostFlopGTOSolver* solver, const IPostFlopStartingParameters& params) {
    const OwnedSpotRecord record(params);
    bool failed = false;
    const std::uint64_t bytes =
        estimateGameTreeSize_C(solver, &record.record(), /*useIsomorphism=*/true, &onEstimationError, &failed);
    // The flag decides, not the count, so the 0 of a cancelled estimation is passed on as an
    // answer.
    if (failed) return std::nullopt;
    return bytes;
}

}  // namespace Kestrune::Host
