// Node locks of the built tree, and starting its learning state over.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/results/node_results.h"
#include "engine/tree/chance_node.h"

namespace Kestrune {
namespace {

std::string pathText(std::span<const std::uint64_t> path) {
    std::string text = "[";
    for (std::size_t i = 0; i < path.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(path[i]);
    return text + "]";
}

constexpr double kFrequencyTolerance = 1e-6;

std::string comboText(int c) { return cardToString(g_canonicalList[c][0]) + cardToString(g_canonicalList[c][1]); }

// The lock of target's node from request, in the node's orientation.
NodeLock lockFor(const PostFlopGTOSolver::NodeLockRequest& request, const LockTarget& target,
                 const ReverseLookUp& lookUp) {
    const PostFlopPlayerActionNode& node = *target.node;
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    if (request.actions != actions) {
        throw std::invalid_argument("the node has " + std::to_string(actions) + " actions, the lock gives " +
                                    std::to_string(request.actions) + " frequencies");
    }
    if (request.locked.size() != kNumCombinations || request.frequencies.size() != kNumCombinations * actions) {
        throw std::invalid_argument("a lock names hands by their 1326 combinations");
    }
    NodeLock lock;
    lock.actions = actions;
    lock.hands = hands;
    lock.locked.assign(hands, 0);
    lock.strategy.assign(actions * hands, 0.0f);
    bool inPlay = false;
    for (int c = 0; c < kNumCombinations; ++c) {
        if (request.locked[c] == 0) continue;
        const double* f = request.frequencies.data() + static_cast<std::size_t>(c) * actions;
        double sum = 0;
        for (std::size_t a = 0; a < actions; ++a) {
            if (!std::isfinite(f[a]) || f[a] < 0) {
                throw std::invalid_argument("the frequencies of " + comboText(c) + " must be finite and not negative");
            }
            sum += f[a];
        }
        if (std::abs(sum - 1) > kFrequencyTolerance) {
            throw std::invalid_argument("the frequencies of " + comboText(c) + " sum to " + std::to_string(sum) +
                                        ", not 1");
        }
        if (lookUp[c] < 0) continue;  // not in the player's range
        const std::size_t h = target.nodeHand.at(static_cast<std::size_t>(lookUp[c]));
        lock.locked.at(h) = 1;
        for (std::size_t a = 0; a < actions; ++a) lock.strategy[a * hands + h] = static_cast<float>(f[a] / sum);
        const Hand& hand = g_canonicalList[c];
        const bool dead =
            std::find(target.actualBoard.begin(), target.actualBoard.end(), hand[0]) != target.actualBoard.end() ||
            std::find(target.actualBoard.begin(), target.actualBoard.end(), hand[1]) != target.actualBoard.end();
        inPlay = inPlay || !dead;
    }
    if (!inPlay) {
        throw std::invalid_argument(std::string("the lock names no hand of ") + (target.player == OOP ? "OOP" : "IP") +
                                    "'s range at this node");
    }
    for (std::size_t h = 0; h < hands; ++h) {
        if (lock.locked[h] != 0) lock.lockedHands.push_back(static_cast<std::uint16_t>(h));
    }
    return lock;
}

// Zeroes every decision node's learning buffer below node: regret matching and the average then
// read exactly as before the node's first visit.
void zeroLearningState(GameNode& node) {
    if (auto* decision = nodeCast<PostFlopPlayerActionNode>(&node)) {
        {
            const std::lock_guard guard(decision->lock());
            if (decision->buffer() != nullptr) std::memset(decision->buffer(), 0, decision->bufferBytes());
        }
        for (GameNode* child : decision->actionNodes()) zeroLearningState(*child);
    } else if (auto* chance = nodeCast<ChanceNode>(&node)) {
        for (const auto& child : chance->actionPtrs()) {
            if (child) zeroLearningState(*child);
        }
    }
}

}  // namespace

void PostFlopGTOSolver::publishLocks(bool keepMeasurement) {
    auto locks = std::make_shared<NodeLocks>();
    for (const HeldLock& held : m_heldLocks) locks->set(*held.node, held.lock);
    m_nodeLocks.publish(std::move(locks), [&] {
        if (!keepMeasurement) m_exploitability = kExploitabilityNotMeasured;
    });
}

void PostFlopGTOSolver::setNodeLock(const NodeLockRequest& request, bool keepMeasurement) {
    PostFlopPlayerActionNode& root = rootNode();
    const SolvedSpot spot{m_startingState, &root, *m_reverseLookUps, *m_handStrengths, m_isomorphism, m_evaluator};
    LockTarget target;
    try {
        target = NodeResultsWalk(spot, request.path).lockTarget(root);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw std::invalid_argument(e.what());  // a path the tree does not have is bad input
    }
    const ReverseLookUp& lookUp = target.player == OOP ? m_reverseLookUps->first : m_reverseLookUps->second;
    NodeLock lock = lockFor(request, target, lookUp);

    const std::lock_guard guard(m_lockMutex);
    auto same = std::find_if(m_heldLocks.begin(), m_heldLocks.end(),
                             [&](const HeldLock& held) { return held.path == request.path; });
    for (const HeldLock& held : m_heldLocks) {
        if (held.node == target.node && held.path != request.path) {
            throw std::invalid_argument("path " + pathText(request.path) + " is the same decision as the locked path " +
                                        pathText(held.path) +
                                        " (their cards' suits are interchangeable here); change or clear that lock");
        }
    }
    if (same != m_heldLocks.end()) {
        same->lock = std::move(lock);
    } else {
        m_heldLocks.push_back({request.path, target.node, std::move(lock)});
    }
    publishLocks(keepMeasurement);
}

bool PostFlopGTOSolver::clearNodeLock(std::span<const std::uint64_t> path) {
    const std::lock_guard guard(m_lockMutex);
    const auto held = std::find_if(m_heldLocks.begin(), m_heldLocks.end(), [&](const HeldLock& h) {
        return std::equal(h.path.begin(), h.path.end(), path.begin(), path.end());
    });
    if (held == m_heldLocks.end()) return false;
    m_heldLocks.erase(held);
    publishLocks(/*keepMeasurement=*/false);
    return true;
}

void PostFlopGTOSolver::resetLearningState() {
    PostFlopPlayerActionNode& root = rootNode();
    if (m_browseOnly) {
        throw std::invalid_argument(
            "this tree was opened from a browse file, which keeps no regrets: it cannot be solved further");
    }
    // Claimed like a solve, so that none can start while the buffers are cleared.
    if (m_solving.exchange(true)) throw std::runtime_error("cannot reset the solver state while a solve is running");
    zeroLearningState(root);
    m_iterationCount = 0;
    m_exploitability = kExploitabilityNotMeasured;
    m_solving = false;
}

}  // namespace Kestrune
