#include "engine/solving/node_operations.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "engine/solving/kernel_dispatch.h"

namespace Kestrune {

void allStrategies(const PostFlopPlayerActionNode& node, float* out, std::size_t n, bool vectorSwitch) {
    const std::lock_guard guard(node.lock());
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    if (n != actions * hands) throw std::runtime_error("allStrategies size is wrong.");
    if (node.buffer() == nullptr) {
        std::fill(out, out + n, 1.0f / static_cast<float>(actions));
        return;
    }
    Dispatch::allStrategies(vectorSwitch, node.buffer(), out, actions, hands);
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
    Dispatch::allAverageStrategies(vectorSwitch, node.buffer(), node.buffer() + n, out, actions, hands);
}

void updateAllRegrets(PostFlopPlayerActionNode& node, const float* instant, std::size_t n, const DiscountParams& d,
                      bool vectorSwitch) {
    const std::lock_guard guard(node.lock());
    if (n != node.regretSize() || node.buffer() == nullptr) throw std::runtime_error("Wrong number of regrets.");
    Dispatch::updateAllRegrets(vectorSwitch, node.regrets(), instant, n, d);
}

void updateAllStrategySums(PostFlopPlayerActionNode& node, const float* strategy, std::size_t n,
                           const DiscountParams& d, bool vectorSwitch) {
    const std::lock_guard guard(node.lock());
    if (n != node.regretSize() || node.buffer() == nullptr) throw std::runtime_error("Wrong number of strategies.");
    Dispatch::updateAllStrategySums(vectorSwitch, node.strategySums(), strategy, n, d);
}

void setEVs(PostFlopPlayerActionNode& node, const float* evs, std::size_t n, CFRNodeMemoryTracker* tracker) {
    if (n != node.numberOfHands()) throw std::invalid_argument("evs must be equal to the number of hands.");
    const std::lock_guard guard(node.lock());
    std::uint16_t* stored = node.valueBuffer(tracker);
    for (std::size_t h = 0; h < n; ++h) stored[h] = Kernels::toBfloat16(evs[h]);
}

AlignedDynamicFixedArray<float> getEvs(const PostFlopPlayerActionNode& node) {
    AlignedDynamicFixedArray<float> out(node.numberOfHands());
    const std::lock_guard guard(node.lock());
    if (const std::uint16_t* stored = node.values()) {
        for (std::size_t h = 0; h < out.size(); ++h) out[h] = Kernels::fromBfloat16(stored[h]);
    }
    return out;
}

}  // namespace Kestrune
