#include "engine/api/node_results_c.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/results/node_results.h"
#include "engine/tree/log.h"

namespace Kestrune {
namespace {

// One node query at a time across the process: a query allocates large temporary tables and
// runs long sweeps, and a caller that arrives meanwhile waits for its own answer rather than
// receiving an empty node it could not tell from a real one.
std::mutex g_queryMutex;

thread_local std::string t_lastError;

constexpr const char* kHandsError = "Get Node Hands Error: ";
constexpr const char* kActionsError = "Get Node Actions Error: ";

SolvedSpot solvedSpot(PostFlopGTOSolver& solver) {
    return SolvedSpot{solver.postFlopGameState(),    solver.rootNodeUniquePtr().get(),
                      solver.reverseLookUpIndexes(), solver.handStrengths(),
                      solver.isomorphism(),          solver.handEvaluator()};
}

std::vector<std::uint64_t> copyPath(const std::uint64_t* path, std::uint64_t length) {
    if (path == nullptr) return std::vector<std::uint64_t>(length, 0);
    return std::vector<std::uint64_t>(path, path + length);
}

void fail(const char* prefix, const char* what, NodeQueryErrorCallback_C callback) {
    t_lastError = what;
    Log::error(std::string(prefix) + what);
    if (callback != nullptr) callback();
}

// Runs f; on any exception reports it and answers false.
template <typename F>
bool guarded(const char* prefix, NodeQueryErrorCallback_C callback, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        fail(prefix, e.what(), callback);
    } catch (...) {
        fail(prefix, "unknown exception", callback);
    }
    return false;
}

NodeActions_C nodeActions(PostFlopGTOSolver& solver, const std::vector<std::uint64_t>& path,
                          NodeQueryErrorCallback_C callback) {
    NodeActions_C out{};
    guarded(kActionsError, callback, [&] {
        NodeActionList list;
        if (queryNodeActions(solvedSpot(solver), path, list).kind == NodeType::PLAYER_ACTION) {
            out = allocateNodeActions(list.actions.data(), list.bets.data(), list.actions.size());
        }
    });
    return out;
}

AllHandsResultsVec_C handsFromNode(PostFlopGTOSolver& solver, const std::uint64_t* path, std::uint64_t pathLength,
                                   NodeQueryErrorCallback_C callback) {
    AllHandsResultsVec_C out{};
    const std::lock_guard lock(g_queryMutex);
    t_lastError.clear();
    const bool ok = guarded(kHandsError, callback, [&] {
        const std::vector<std::uint64_t> steps = copyPath(path, pathLength);
        const NodeQueryResult query = queryNodeResults(solvedSpot(solver), steps);
        out.nodeKind = static_cast<std::uint32_t>(query.answer.kind);
        out.player = query.answer.player;
        if (query.answer.kind == NodeType::PLAYER_ACTION && query.answer.player >= 0) {
            const bool oop = query.answer.player == OOP;
            const PostFlopActionNodeResults& own = oop ? query.oop : query.ip;
            if (own.numberOfHands > 0) {
                const auto& lookUps = solver.reverseLookUpIndexes();
                std::tie(out.handResults, out.handResultCount) =
                    allocateAllHandsResultsVec(own, oop ? lookUps.first : lookUps.second);
            }
        }
        if (!steps.empty()) {
            out.path = new std::uint64_t[steps.size()];
            std::copy(steps.begin(), steps.end(), out.path);
            out.pathLength = steps.size();
        }
        const NodeActions_C actions = nodeActions(solver, steps, callback);
        out.actionKinds = actions.actionKinds;
        out.betAmounts = actions.betAmounts;
        out.actionCount = actions.count;
    });
    if (!ok) releaseAllHandsResult(out);
    return out;
}

}  // namespace
}  // namespace Kestrune

extern "C" {

AllHandsResultsVec_C getHandsFromNode_C(Kestrune::PostFlopGTOSolver* solver, const uint64_t* path,
                                        uint64_t pathLength, NodeQueryErrorCallback_C errorCallback) {
    if (solver == nullptr) return {};
    return Kestrune::handsFromNode(*solver, path, pathLength, errorCallback);
}

NodeActions_C getNodeActions_C(Kestrune::PostFlopGTOSolver* solver, const uint64_t* path, uint64_t pathLength,
                               NodeQueryErrorCallback_C errorCallback) {
    if (solver == nullptr) return {};
    NodeActions_C out{};
    Kestrune::guarded(Kestrune::kActionsError, errorCallback,
                      [&] { out = Kestrune::nodeActions(*solver, Kestrune::copyPath(path, pathLength), errorCallback); });
    return out;
}

void deleteAllHandsResultsVec_C(AllHandsResultsVec_C* result) {
    if (result != nullptr) Kestrune::releaseAllHandsResult(*result);
}

void deleteNodeActions_C(NodeActions_C* actions) {
    if (actions != nullptr) Kestrune::releaseNodeActions(*actions);
}

const char* getLastNodeQueryError_C(void) { return Kestrune::t_lastError.c_str(); }

}  // extern "C"
