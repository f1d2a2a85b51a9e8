#include "engine/tree/terminal_node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace Kestrune {
namespace {

// Builder tasks add leaves on every thread at once: each gets a slot of its own, and a tree
// destroyed leaves its slots to the next one.
TEST(TerminalNode, LeavesMadeOnManyThreadsAtOnceGetSlotsOfTheirOwn) {
    constexpr int kThreads = 4;
    constexpr int kLeaves = 20000;
    std::vector<std::vector<GameNode*>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kLeaves; ++i) made[t].push_back(new TerminalNode);
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<GameNode*> seen;
    for (const auto& leaves : made) {
        for (GameNode* leaf : leaves) {
            EXPECT_EQ(leaf->kind(), NodeKind::TERMINAL);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(leaf) % alignof(TerminalNode), 0u);
            seen.insert(leaf);
        }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLeaves));
    for (const auto& leaves : made) {
        for (GameNode* leaf : leaves) delete leaf;  // through the base, as parents delete children
    }
#if !defined(__SANITIZE_ADDRESS__)
    std::vector<std::unique_ptr<GameNode>> again;
    for (int i = 0; i < kLeaves; ++i) {
        again.push_back(std::make_unique<TerminalNode>());
        EXPECT_TRUE(seen.count(again.back().get()) == 1) << "a freed slot is taken again";
    }
#endif
}

}  // namespace
}  // namespace Kestrune
