// Node locks of the session's tree, and starting its learning state over.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/api/node_locks_c.h"
#include "engine/api/solution_c.h"
#include "host/protocol/validation.h"
#include "host/session/session.h"

namespace Kestrune::Host {
namespace {

constexpr std::size_t kErrorCapacity = 512;

// Sets lock (whose entries have no problem) on engine; answers the engine's reason when it
// cannot apply.
std::optional<std::string> setOnEngine(PostFlopGTOSolver* engine, const NodeLockSpec& lock, bool keepMeasurement) {
    const LockedCombos combos = lockedCombos(lock);
    const NodeLock_C record{lock.path.data(), lock.path.size(), combos.locked.data(), combos.frequencies.data(),
                            combos.actions};
    char error[kErrorCapacity] = "";
    if (setNodeLock_C(engine, &record, keepMeasurement, error, sizeof error)) return std::nullopt;
    return "path " + pathText(lock.path) + ": " + error;
}

}  // namespace

std::optional<std::string> Session::applyPayloadLocks(const std::vector<NodeLockSpec>& locks) {
    const std::lock_guard guard(m_lockCommands);
    for (std::size_t i = 0; i < locks.size(); ++i) {
        if (auto failure = setOnEngine(m_entry.engine, locks[i], /*keepMeasurement=*/true)) {
            return "nodeLocks[" + std::to_string(i) + "]: " + *failure;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Session::claimLockEdit(bool forReset) {
    const bool browseOnly = getSolverBrowseOnly_C(m_entry.engine);
    std::optional<std::string> refusal;
    withEntry([&](Solver& s, SolverActivity& a) {
        if (a.building) {
            refusal = "A tree build or an opening file is running; wait for it to finish";
        } else if (!s.treeBuilt) {
            refusal = "No tree has been built; build or open one first";
        } else if (browseOnly) {
            refusal = "This tree was opened from a browse file, which keeps no regrets: it cannot be solved further";
        } else if (forReset && a.resetting) {
            refusal = "The solver state is already being started over";
        } else if (forReset && (a.solving || a.saving)) {
            refusal = a.solving ? "A solve is running; stop it before starting the solver state over"
                                : "A save is running; wait for it to finish";
        } else {
            ++a.lockEdits;
            a.resetting = a.resetting || forReset;
        }
    });
    return refusal;
}

CommandResult Session::get_node_locks() {
    std::vector<NodeLockSpec> locks;
    withEntry([&](Solver& s, SolverActivity&) { locks = s.startingParams.nodeLocks; });
    return CommandResult::success(toJson(locks));
}

CommandResult Session::set_node_lock(const NodeLockSpec& lock) {
    const std::vector<std::string> problems = nodeLockProblems(lock, "");
    if (!problems.empty()) return CommandResult::failure("Cannot lock the node: " + problemsText(problems));
    if (auto refusal = claimLockEdit(false)) return CommandResult::failure(*refusal);
    std::optional<std::string> failure;
    std::vector<NodeLockSpec> locks;
    {
        const std::lock_guard guard(m_lockCommands);
        failure = setOnEngine(m_entry.engine, lock, /*keepMeasurement=*/false);
        withEntry([&](Solver& s, SolverActivity& a) {
            --a.lockEdits;
            if (!failure) {
                auto& held = s.startingParams.nodeLocks;
                const auto same =
                    std::find_if(held.begin(), held.end(), [&](const NodeLockSpec& l) { return l.path == lock.path; });
                if (same != held.end()) {
                    *same = lock;
                } else {
                    held.push_back(lock);
                }
            }
            locks = s.startingParams.nodeLocks;
        });
    }
    if (failure) return CommandResult::failure("Cannot lock the node: " + *failure);
    return CommandResult::success(toJson(locks));
}

CommandResult Session::clear_node_lock(const std::vector<std::uint64_t>& path) {
    if (auto refusal = claimLockEdit(false)) return CommandResult::failure(*refusal);
    bool removed = false;
    std::vector<NodeLockSpec> locks;
    {
        const std::lock_guard guard(m_lockCommands);
        char error[kErrorCapacity] = "";
        clearNodeLock_C(m_entry.engine, path.data(), path.size(), &removed, error, sizeof error);
        withEntry([&](Solver& s, SolverActivity& a) {
            --a.lockEdits;
            if (removed) {
                std::erase_if(s.startingParams.nodeLocks, [&](const NodeLockSpec& l) { return l.path == path; });
            }
            locks = s.startingParams.nodeLocks;
        });
    }
    if (!removed) return CommandResult::failure("No node lock is set at path " + pathText(path));
    return CommandResult::success(toJson(locks));
}

CommandResult Session::reset_solver_state() {
    if (auto refusal = claimLockEdit(true)) return CommandResult::failure(*refusal);
    char error[kErrorCapacity] = "";
    const bool reset = resetSolverState_C(m_entry.engine, error, sizeof error);
    withEntry([](Solver&, SolverActivity& a) {
        --a.lockEdits;
        a.resetting = false;
    });
    if (!reset) return CommandResult::failure("Cannot start the solver state over: " + std::string(error));
    return CommandResult::success(nullptr);
}

}  // namespace Kestrune::Host
