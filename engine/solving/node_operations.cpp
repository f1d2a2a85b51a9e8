/*
 * Each function holds the node's lock for its whole body and picks the 16-bit or the float kernel
 * by the node's compressed flag. The two strategy readers fall back to a uniform strategy while
 * the node has no buffer. The functions that write throw in that case, so the buffer must exist
 * before the first update. Arrays run action by action, with hand h of action a at a x H + h, and
 * vectorSwitch is handed on to the dispatch layer unchanged.
 */
#include "engine/solving/node_operations.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "engine/solving/cfr_kernels.h"
#include "engine/solving/kernel_dispatch.h"

namespace Kestrune {

// storeLearningState walks the node's scales in steps of the kernels' block size, so if the two
// constants differed, scales would end up beside the wrong hands.
static_assert(PostFlopPlayerActionNode::kRegretScaleBlock == Kernels::kRegretScaleBlock,
              "a node's compressed buffer holds the kernels' regret scales");

void allStrategies(const PostFlopPlayerActionNode& node, float* out, std::size_t n, bool vectorSwitch) {
    const std::lock_guard guard(node.lock());
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    // Tested before the buffer, so a wrong size throws on an unvisited node too.
    if (n != actions * hands) throw std::runtime_error("allStrategies size is wrong.");
    if (node.buffer() == nullptr) {
        std::fill(out, out + n, 1.0f / static_cast<float>(actions));
        return;
    }
    if (node.compressed()) {
        Dispatch::allStrategies16(vectorSwitch, node.regrets16(), node.regretScales(), out, actions, hands);
    } else {
        Dispatch::allStrategies(vectorSwitch, node.regrets(), out, actions, hands);
    }
}

void allAverageStrategies(const PostFlopPlayerActionNode& node, float* out, std::size_t n, bool vectorSwitch) {
    const std::lock_guard guard(node.lock());
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    if (node.buffer() == nullptr) {
        std::fill(out, out + n, 1.0f / static_cast<float>(actions));
        return;
    }
    if (n != actions * hands) throw std::runtime_error("allStrategies size is wrong.");
    if (node.compressed()) {
        // The sums come with their scales, but the regrets go in as bare 16-bit values without
        // theirs.
        Dispatch::allAverageStrategies16(vectorSwitch, node.regrets16(), node.sums16(), node.sumScales(), out, actions,
                                         hands);
    } else {
        Dispatch::allAverageStrategies(vectorSwitch, node.regrets(), node.strategySums(), out, actions, hands);
    }
}

void updateAllRegrets(PostFlopPlayerActionNode& node, const float* instant, std::size_t n, const DiscountParams& d,
                      bool vectorSwitch) {
    const std::lock_guard guard(node.lock());
    // A missing buffer is reported with the same message as a wrong size. Nothing has been written
    // when this throws.
    if (n != node.regretSize() || node.buffer() == nullptr) throw std::runtime_error("Wrong number of regrets.");
    if (node.compressed()) {
        Dispatch::updateAllRegrets16(vectorSwitch, node.regrets16(), node.regretScales(), instant,
                                     node.numberOfActions(), node.numberOfHands(), d);
    } else {
        // The float kernel needs only the flat length. The 16-bit one also gets actions and hands,
        // because its scales belong to ranges of hands within an action.
        Dispatch::updateAllRegrets(vectorSwitch, node.regrets(), instant, n, d);
    }
}

void updateAllStrategySums(PostFlopPlayerActionNode& node, const float* strategy, std::size_t n,
                           const DiscountParams& d, bool vectorSwitch) {
    const std::lock_guard guard(node.lock());
    if (n != node.regretSize() || node.buffer() == nullptr) throw std::runtime_error("Wrong number of strategies.");
    if (node.compressed()) {
        Dispatch::updateAllStrategySums16(vectorSwitch, node.sums16(), node.sumScales(), strategy,
                                          node.numberOfActions(), node.numberOfHands(), d);
    } else {
        Dispatch::updateAllStrategySums(vectorSwitch, node.strategySums(), strategy, n, d);
    }
}

// No length is passed, so the caller must supply A x H floats in both arrays.
void storeLearningState(PostFlopPlayerActionNode& node, const float* regrets, const float* sums) {
    const std::lock_guard guard(node.lock());
    if (node.buffer() == nullptr) throw std::logic_error("the node has no learning buffer");
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    if (!node.compressed()) {
        std::copy(regrets, regrets + actions * hands, node.regrets());
        std::copy(sums, sums + actions * hands, node.strategySums());
        return;
    }
    // Regrets have one scale per block of hands within each action, while strategy sums have a
    // single scale per action.
    const std::size_t blocks = Kernels::regretScaleBlocks(hands);
    for (std::size_t a = 0; a < actions; ++a) {
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t first = a * hands + b * Kernels::kRegretScaleBlock;
            // The last block of an action may be short. With blocks of B hands and H = 2B + 3,
            // block b = 2 encodes min(B, 3) = 3 hands; a full B would run into the next action's
            // row, or past the end after the last action.
            encodeRegretsSIMD(regrets + first, node.regrets16() + first, node.regretScales() + a * blocks + b,
                              std::min(Kernels::kRegretScaleBlock, hands - b * Kernels::kRegretScaleBlock));
        }
        encodeStrategySumsSIMD(sums + a * hands, node.sums16() + a * hands, node.sumScales() + a, hands);
    }
}

}  // namespace Kestrune
