#include "engine/tree/cfr_node_buffer_memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

namespace Kestrune {
namespace {

class CFRNodeBufferMemoryManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        CFRNodeBufferMemoryManager::shutdown();
        detail::setMemoryLockFunction(nullptr);
    }
};

TEST_F(CFRNodeBufferMemoryManagerTest, BumpsThroughTheBlockInOrder) {
    CFRNodeBufferMemoryManager::initialize(4096);
    EXPECT_EQ(CFRNodeBufferMemoryManager::bytes(), 4096u);
    float* first = CFRNodeBufferMemoryManager::allocate(10);
    float* second = CFRNodeBufferMemoryManager::allocate(6);
    EXPECT_EQ(second, first + 10);
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), 64u);
    EXPECT_EQ(first[0], 0.0f);  // fresh mappings are zero-filled
    second[5] = 1.5f;           // and writable to the last float handed out
    EXPECT_EQ(second[5], 1.5f);
}

TEST_F(CFRNodeBufferMemoryManagerTest, RefusesWhatDoesNotFitAndKeepsTheCount) {
    CFRNodeBufferMemoryManager::initialize(100);
    CFRNodeBufferMemoryManager::allocate(20);
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate(6), std::bad_alloc);  // 24 bytes, 20 left
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), 80u);
    EXPECT_NE(CFRNodeBufferMemoryManager::allocate(5), nullptr);  // exactly the rest
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), 100u);
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate(1), std::bad_alloc);
}

TEST_F(CFRNodeBufferMemoryManagerTest, RefusesZeroHugeAndMissingBlock) {
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate(1), std::bad_alloc);  // no block yet
    CFRNodeBufferMemoryManager::initialize(1024);
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate(0), std::bad_alloc);
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate(std::uint64_t{1} << 62), std::bad_alloc);
    // Just under the limit, far beyond the block.
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate((std::uint64_t{1} << 62) - 1), std::bad_alloc);
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), 0u);
}

TEST_F(CFRNodeBufferMemoryManagerTest, InitializeReplacesAndZeroReleases) {
    CFRNodeBufferMemoryManager::initialize(1024);
    CFRNodeBufferMemoryManager::allocate(100);
    CFRNodeBufferMemoryManager::initialize(2048);
    EXPECT_EQ(CFRNodeBufferMemoryManager::bytes(), 2048u);
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), 0u);
    CFRNodeBufferMemoryManager::initialize(0);
    EXPECT_EQ(CFRNodeBufferMemoryManager::bytes(), 0u);
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate(1), std::bad_alloc);
}

TEST_F(CFRNodeBufferMemoryManagerTest, ShutdownReleasesTheBlock) {
    CFRNodeBufferMemoryManager::initialize(1024);
    CFRNodeBufferMemoryManager::allocate(4);
    CFRNodeBufferMemoryManager::shutdown();
    EXPECT_EQ(CFRNodeBufferMemoryManager::bytes(), 0u);
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), 0u);
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate(1), std::bad_alloc);
}

TEST_F(CFRNodeBufferMemoryManagerTest, ARefusedLockKeepsAnUnlockedBlockAndSaysSo) {
    detail::setMemoryLockFunction([](const void*, std::size_t) {
        errno = EPERM;
        return -1;
    });
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    CFRNodeBufferMemoryManager::initialize(1 << 20);
    std::cerr.rdbuf(old);
    EXPECT_FALSE(CFRNodeBufferMemoryManager::locked());
    EXPECT_EQ(CFRNodeBufferMemoryManager::bytes(), 1u << 20);
    float* p = CFRNodeBufferMemoryManager::allocate(1000);
    p[999] = 2.0f;
    EXPECT_EQ(p[999], 2.0f);
    const std::string line = captured.str();
    EXPECT_NE(line.find("could not lock"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
}

TEST_F(CFRNodeBufferMemoryManagerTest, ALimitBelowTheBlockAlsoKeepsItUnlocked) {
    detail::setMemoryLockFunction([](const void*, std::size_t) {
        errno = ENOMEM;
        return -1;
    });
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    CFRNodeBufferMemoryManager::initialize(4096);
    std::cerr.rdbuf(old);
    EXPECT_FALSE(CFRNodeBufferMemoryManager::locked());
    EXPECT_NE(CFRNodeBufferMemoryManager::allocate(1024), nullptr);
}

TEST_F(CFRNodeBufferMemoryManagerTest, TooLittlePhysicalMemoryToLockIsOutOfMemory) {
    CFRNodeBufferMemoryManager::initialize(4096);
    detail::setMemoryLockFunction([](const void*, std::size_t) {
        errno = EAGAIN;
        return -1;
    });
    EXPECT_THROW(CFRNodeBufferMemoryManager::initialize(1 << 20), std::bad_alloc);
    EXPECT_EQ(CFRNodeBufferMemoryManager::bytes(), 0u);  // the old block is gone too
    EXPECT_THROW(CFRNodeBufferMemoryManager::allocate(1), std::bad_alloc);
}

TEST_F(CFRNodeBufferMemoryManagerTest, AnImpossibleMappingIsOutOfMemory) {
    EXPECT_THROW(CFRNodeBufferMemoryManager::initialize(std::uint64_t{1} << 62), std::bad_alloc);
    EXPECT_EQ(CFRNodeBufferMemoryManager::bytes(), 0u);
}

}  // namespace
}  // namespace Kestrune
