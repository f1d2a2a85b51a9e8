#include "host/solvers/tree_commands.h"

#include "engine/api/solver_c.h"
#include "host/solvers/spot_record.h"

namespace Kestrune::Host {
namespace {

// The engine calls back on the calling thread, with no context argument: a per-thread flag tells
// the caller whether its own estimation failed.
thread_local bool t_estimationFailed = false;

void onEstimationError() { t_estimationFailed = true; }

}  // namespace

std::optional<std::uint64_t> estimateTreeBytes(PostFlopGTOSolver* solver, const IPostFlopStartingParameters& params) {
    const OwnedSpotRecord record(params);
    t_estimationFailed = false;
    const std::uint64_t bytes =
        estimateGameTreeSize_C(solver, &record.record(), /*useIsomorphism=*/true, &onEstimationError);
    if (t_estimationFailed) return std::nullopt;
    return bytes;
}

}  // namespace Kestrune::Host
