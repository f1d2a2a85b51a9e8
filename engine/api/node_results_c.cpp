#include "engine/api/node_results_c.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/results/node_results.h"

namespace Kestrune {
namespace {

// What made the calling thread's last query fail.
thread_local std::string t_lastError;

constexpr const char* kHandsError = "Get Node Hands Error: ";
constexpr const char* kActionsError = "Get Node Actions Error: ";

// locks: the tree's locks for the query, kept alive by the caller until it ends.
SolvedSpot solvedSpot(PostFlopGTOSolver& solver, const NodeLocks* locks = nullptr) {
    return SolvedSpot{solver.postFlopGameState(),
                      solver.rootNodeUniquePtr().get(),
                      solver.reverseLookUpIndexes(),
                      solver.handStrengths(),
                      solver.isomorphism(),
                      solver.handEvaluator(),
                      locks};
}

std::vector<std::uint64_t> copyPath(const std::uint64_t* path, std::uint64_t length) {
    if (path == nullptr) return std::vector<std::uint64_t>(length, 0);
    return std::vector<std::uint64_t>(path, path + length);
}

// Runs f; answers what made it throw, or nothing.
template <typename F>
std::optional<std::string> guarded(F&& f) {
    try {
        f();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("unknown exception");
    }
}

// Reports a failed query: its line in the solver's log, the thread's last error and the caller's
// callback. Called with no lock held, so that the callback may query again.
void fail(PostFlopGTOSolver& solver, const char* prefix, const std::string& what, NodeQueryErrorCallback_C callback,
          void* user) {
    t_lastError = what;
    solver.log().error(std::string(prefix) + what);
    if (callback != nullptr) callback(user, what.c_str());
}

// The node's actions into out (all zero for a chance or terminal node). The caller holds the
// solver's query lock.
void readNodeActions(PostFlopGTOSolver& solver, const std::vector<std::uint64_t>& path, NodeActions_C& out) {
    NodeActionList list;
    if (queryNodeActions(solvedSpot(solver), path, list).kind == NodeType::PLAYER_ACTION) {
        out = allocateNodeActions(list.actions.data(), list.bets.data(), list.actions.size());
    }
}

// The hand records, kind, player, path and actions of the node into out; answers what made the
// actions part fail (the rest of the record stands then). The caller holds the solver's query lock.
std::optional<std::string> readHandsFromNode(PostFlopGTOSolver& solver, const std::vector<std::uint64_t>& steps,
                                             AllHandsResultsVec_C& out) {
    const PublishedNodeLocks::Snapshot locks = solver.nodeLocks();
    const NodeQueryResult query = queryNodeResults(solvedSpot(solver, locks.locks.get()), steps);
    out.nodeKind = static_cast<std::uint32_t>(query.answer.kind);
    out.player = query.answer.player;
    if (query.answer.kind == NodeType::PLAYER_ACTION && query.answer.player >= 0) {
        const bool oop = query.answer.player == OOP;
        const PostFlopActionNodeResults& own = oop ? query.oop : query.ip;
        const PostFlopActionNodeResults& other = oop ? query.ip : query.oop;
        const auto& lookUps = solver.reverseLookUpIndexes();
        out.pot = query.answer.pot;
        out.eqrPot = query.answer.eqrPot;
        if (own.numberOfHands > 0) {
            std::tie(out.handResults, out.handResultCount) =
                allocateAllHandsResultsVec(own, oop ? lookUps.first : lookUps.second);
        }
        if (other.numberOfHands > 0) {
            std::tie(out.opponentResults, out.opponentResultCount) =
                allocateAllHandsResultsVec(other, oop ? lookUps.second : lookUps.first);
        }
    }
    if (!steps.empty()) {
        out.path = new std::uint64_t[steps.size()];
        std::copy(steps.begin(), steps.end(), out.path);
        out.pathLength = steps.size();
    }
    NodeActions_C actions{};
    std::optional<std::string> actionsFailure = guarded([&] { readNodeActions(solver, steps, actions); });
    out.actionKinds = actions.actionKinds;
    out.betAmounts = actions.betAmounts;
    out.actionCount = actions.count;
    return actionsFailure;
}

}  // namespace
}  // namespace Kestrune

extern "C" {

AllHandsResultsVec_C getHandsFromNode_C(Kestrune::PostFlopGTOSolver* solver, const uint64_t* path, uint64_t pathLength,
                                        NodeQueryErrorCallback_C errorCallback, void* user) {
    if (solver == nullptr) return {};
    Kestrune::t_lastError.clear();
    AllHandsResultsVec_C out{};
    std::optional<std::string> failure;
    std::optional<std::string> actionsFailure;
    {
        const std::lock_guard lock(solver->queryMutex());
        failure = Kestrune::guarded(
            [&] { actionsFailure = Kestrune::readHandsFromNode(*solver, Kestrune::copyPath(path, pathLength), out); });
    }
    if (failure) {
        Kestrune::releaseAllHandsResult(out);
        Kestrune::fail(*solver, Kestrune::kHandsError, *failure, errorCallback, user);
    } else if (actionsFailure) {
        // The hand records stand; only the actions could not be read.
        Kestrune::fail(*solver, Kestrune::kActionsError, *actionsFailure, errorCallback, user);
    }
    return out;
}

NodeActions_C getNodeActions_C(Kestrune::PostFlopGTOSolver* solver, const uint64_t* path, uint64_t pathLength,
                               NodeQueryErrorCallback_C errorCallback, void* user) {
    if (solver == nullptr) return {};
    Kestrune::t_lastError.clear();
    NodeActions_C out{};
    std::optional<std::string> failure;
    {
        const std::lock_guard lock(solver->queryMutex());
        failure =
            Kestrune::guarded([&] { Kestrune::readNodeActions(*solver, Kestrune::copyPath(path, pathLength), out); });
    }
    if (failure) {
        Kestrune::releaseNodeActions(out);
        Kestrune::fail(*solver, Kestrune::kActionsError, *failure, errorCallback, user);
    }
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
