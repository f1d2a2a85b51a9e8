/*
 * Exercises the arena through ScratchArray, whose scopes produce the nested allocate and release
 * order the arena requires. The tests cover address reuse and zeroing, requests that do not fit a
 * standard block, and separation between threads.
 */
#include "engine/solving/scratch_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace Kestrune {
namespace {

bool aligned(const float* p) { return reinterpret_cast<std::uintptr_t>(p) % 128 == 0; }

TEST(ScratchArena, NestedArraysAreAlignedZeroedAndReusedInStackOrder) {
    float* outerAddress = nullptr;
    {
        ScratchArray outer(1326);
        outerAddress = outer.data();
        ASSERT_TRUE(aligned(outer.data()));
        for (std::size_t i = 0; i < outer.size(); ++i) ASSERT_EQ(outer[i], 0.0f);
        float* innerAddress = nullptr;
        {
            ScratchArray inner(3);
            innerAddress = inner.data();
            EXPECT_TRUE(aligned(inner.data()));
            // Comparing the addresses is meaningful because both arrays fit in one block.
            EXPECT_GE(inner.data(), outer.data() + outer.size());
            // Leaves nonzero values behind; new blocks start out zeroed, so only dirtied space
            // shows that allocate clears it.
            inner[0] = inner[1] = inner[2] = 7.0f;
        }
        ScratchArray again(3);
        EXPECT_EQ(again.data(), innerAddress);  // the released space is handed out again...
        EXPECT_EQ(again[0], 0.0f);              // ...zero-filled
        outer[0] = 5.0f;
    }
    ScratchArray next(10);
    // A different size still gets the same start, since the position depends only on the restored
    // fill level.
    EXPECT_EQ(next.data(), outerAddress);
}

TEST(ScratchArena, RequestsBeyondABlockGetTheirOwnBlock) {
    ScratchArray small(100);
    small[99] = 1.0f;
    // 20,000,000 bytes, against 8,388,608 in a standard block.
    ScratchArray huge(5'000'000);  // larger than a block
    ASSERT_TRUE(aligned(huge.data()));
    huge[4'999'999] = 2.0f;
    EXPECT_EQ(huge[0], 0.0f);
    // At most 128 bytes remain in the block of huge, while 100 floats need 512 plus 128 for
    // alignment, so this array goes to yet another block.
    ScratchArray after(100);
    EXPECT_TRUE(aligned(after.data()));
    EXPECT_EQ(small[99], 1.0f);
}

TEST(ScratchArena, EachThreadHasItsOwnStack) {
    // The other thread has ended by the time of the comparison, so its arena's address is only
    // compared, never dereferenced.
    EXPECT_NE(&ScratchArena::local(), [] {
        const ScratchArena* theirs = nullptr;
        std::thread([&] { theirs = &ScratchArena::local(); }).join();
        return theirs;
    }());
    // Threads that allocate, fill and release nested arrays at the same time: on a shared stack
    // one thread's release would hand its space to another, and the contents would mix.
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Tags start at 1 and inner arrays hold the negative, so a value from another thread,
            // the other array or a zero fill counts as a mismatch.
            const auto tag = static_cast<float>(t + 1);
            for (int round = 0; round < kRounds; ++round) {
                // Sizes run from 64 to 70 floats. 64 takes 256 bytes and the rest round up to 384,
                // so the inner array's start shifts between rounds.
                ScratchArray outer(64 + static_cast<std::size_t>(round % 7));
                std::fill(outer.data(), outer.data() + outer.size(), tag);
                {
                    ScratchArray inner(32);
                    std::fill(inner.data(), inner.data() + inner.size(), -tag);
                    // Yielding between fill and check gives other threads a chance to overwrite
                    // the array if space were shared.
                    std::this_thread::yield();
                    for (std::size_t i = 0; i < inner.size(); ++i) mixed += inner[i] != -tag;
                }
                std::this_thread::yield();
                for (std::size_t i = 0; i < outer.size(); ++i) mixed += outer[i] != tag;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace Kestrune
