#include "engine/solving/scratch_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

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
            EXPECT_GE(inner.data(), outer.data() + outer.size());
            inner[0] = inner[1] = inner[2] = 7.0f;
        }
        ScratchArray again(3);
        EXPECT_EQ(again.data(), innerAddress);  // the released space is handed out again...
        EXPECT_EQ(again[0], 0.0f);              // ...zero-filled
        outer[0] = 5.0f;
    }
    ScratchArray next(10);
    EXPECT_EQ(next.data(), outerAddress);
}

TEST(ScratchArena, RequestsBeyondABlockGetTheirOwnBlock) {
    ScratchArray small(100);
    small[99] = 1.0f;
    ScratchArray huge(5'000'000);  // larger than a block
    ASSERT_TRUE(aligned(huge.data()));
    huge[4'999'999] = 2.0f;
    EXPECT_EQ(huge[0], 0.0f);
    ScratchArray after(100);
    EXPECT_TRUE(aligned(after.data()));
    EXPECT_EQ(small[99], 1.0f);
}

TEST(ScratchArena, EachThreadHasItsOwnStack) {
    const float* mine = ScratchArena::local().allocate(16, true);
    const float* theirs = nullptr;
    std::thread([&] {
        ScratchArray other(16);
        theirs = other.data();
    }).join();
    EXPECT_NE(mine, theirs);
    ScratchArena::local().release(const_cast<float*>(mine));
}

}  // namespace
}  // namespace Kestrune
