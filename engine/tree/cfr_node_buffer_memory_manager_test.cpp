/*
 * Exercises the block allocator's layout, its limits, its release paths and its reaction to each
 * kind of refused memory lock. Refusals are simulated by swapping the process-wide lock function
 * for a lambda that sets errno and returns -1. Log output is caught either by redirecting
 * std::cerr or by giving the manager its own sink.
 */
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
    // The lock function is shared by the whole process, so a simulated refusal left in place would
    // leak into later tests.
    void TearDown() override { detail::setMemoryLockFunction(nullptr); }

    CFRNodeBufferMemoryManager m_buffers;
};

TEST_F(CFRNodeBufferMemoryManagerTest, BumpsThroughTheBlockInOrder) {
    m_buffers.initialize(4096);
    EXPECT_EQ(m_buffers.bytes(), 4096u);
    float* first = m_buffers.allocate(10);
    float* second = m_buffers.allocate(6);
    // Pointer arithmetic counts floats: the second buffer starts 10 floats, or 40 bytes, into the
    // block.
    EXPECT_EQ(second, first + 10);
    // 10 + 6 floats at 4 bytes each.
    EXPECT_EQ(m_buffers.usedBytes(), 64u);
    EXPECT_EQ(first[0], 0.0f);  // fresh mappings are zero-filled
    second[5] = 1.5f;           // and writable to the last float handed out
    EXPECT_EQ(second[5], 1.5f);
}

TEST_F(CFRNodeBufferMemoryManagerTest, RefusesWhatDoesNotFitAndKeepsTheCount) {
    m_buffers.initialize(100);
    m_buffers.allocate(20);
    EXPECT_THROW(m_buffers.allocate(6), std::bad_alloc);  // 24 bytes, 20 left
    EXPECT_EQ(m_buffers.usedBytes(), 80u);
    EXPECT_NE(m_buffers.allocate(5), nullptr);  // exactly the rest
    EXPECT_EQ(m_buffers.usedBytes(), 100u);
    EXPECT_THROW(m_buffers.allocate(1), std::bad_alloc);
}

TEST_F(CFRNodeBufferMemoryManagerTest, RefusesZeroHugeAndMissingBlock) {
    EXPECT_THROW(m_buffers.allocate(1), std::bad_alloc);  // no block yet
    m_buffers.initialize(1024);
    EXPECT_THROW(m_buffers.allocate(0), std::bad_alloc);
    // 4 x 2^62 wraps to 0 in 64 bits and would seem to fit, so only the explicit limit can refuse
    // it.
    EXPECT_THROW(m_buffers.allocate(std::uint64_t{1} << 62), std::bad_alloc);
    // Just under the limit, far beyond the block.
    EXPECT_THROW(m_buffers.allocate((std::uint64_t{1} << 62) - 1), std::bad_alloc);
    // None of the refused requests moved the used count.
    EXPECT_EQ(m_buffers.usedBytes(), 0u);
}

TEST_F(CFRNodeBufferMemoryManagerTest, InitializeReplacesAndZeroReleases) {
    m_buffers.initialize(1024);
    m_buffers.allocate(100);
    // Replaces a block with 400 bytes in use; the count must restart at 0 with the new one.
    m_buffers.initialize(2048);
    EXPECT_EQ(m_buffers.bytes(), 2048u);
    EXPECT_EQ(m_buffers.usedBytes(), 0u);
    m_buffers.initialize(0);
    EXPECT_EQ(m_buffers.bytes(), 0u);
    EXPECT_THROW(m_buffers.allocate(1), std::bad_alloc);
}

TEST_F(CFRNodeBufferMemoryManagerTest, ShutdownReleasesTheBlock) {
    m_buffers.initialize(1024);
    m_buffers.allocate(4);
    m_buffers.shutdown();
    EXPECT_EQ(m_buffers.bytes(), 0u);
    EXPECT_EQ(m_buffers.usedBytes(), 0u);
    EXPECT_THROW(m_buffers.allocate(1), std::bad_alloc);
}

TEST_F(CFRNodeBufferMemoryManagerTest, ARefusedLockKeepsAnUnlockedBlockAndSaysSo) {
    detail::setMemoryLockFunction([](const void*, std::size_t) {
        errno = EPERM;
        return -1;
    });
    // Declared before the swap and read after it; std::cerr must get its own buffer back before
    // this stream is destroyed.
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    m_buffers.initialize(1 << 20);
    std::cerr.rdbuf(old);
    EXPECT_FALSE(m_buffers.locked());
    EXPECT_EQ(m_buffers.bytes(), 1u << 20);
    // The unpinned block must still serve and store floats like a pinned one.
    float* p = m_buffers.allocate(1000);
    p[999] = 2.0f;
    EXPECT_EQ(p[999], 2.0f);
    const std::string line = captured.str();
    EXPECT_NE(line.find("could not lock"), std::string::npos) << line;
    // One refusal gives exactly one line, so a single newline is expected.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
}

TEST_F(CFRNodeBufferMemoryManagerTest, ALimitBelowTheBlockAlsoKeepsItUnlocked) {
    detail::setMemoryLockFunction([](const void*, std::size_t) {
        errno = ENOMEM;
        return -1;
    });
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    m_buffers.initialize(4096);
    std::cerr.rdbuf(old);
    EXPECT_FALSE(m_buffers.locked());
    // 1024 floats are 4096 bytes, the entire block.
    EXPECT_NE(m_buffers.allocate(1024), nullptr);
}

TEST_F(CFRNodeBufferMemoryManagerTest, TooLittlePhysicalMemoryToLockIsOutOfMemory) {
    // Runs before the failing lock function is installed, so that there is an existing block for
    // the second call to release.
    m_buffers.initialize(4096);
    detail::setMemoryLockFunction([](const void*, std::size_t) {
        errno = EAGAIN;
        return -1;
    });
    // EAGAIN is neither EPERM nor ENOMEM, so initialize unmaps the new block and throws instead of
    // continuing unpinned.
    EXPECT_THROW(m_buffers.initialize(1 << 20), std::bad_alloc);
    EXPECT_EQ(m_buffers.bytes(), 0u);  // the old block is gone too
    EXPECT_THROW(m_buffers.allocate(1), std::bad_alloc);
}

TEST_F(CFRNodeBufferMemoryManagerTest, AnImpossibleMappingIsOutOfMemory) {
    // 2^62 bytes exceed the address space a process can map, so mmap itself fails before any
    // locking is tried.
    EXPECT_THROW(m_buffers.initialize(std::uint64_t{1} << 62), std::bad_alloc);
    EXPECT_EQ(m_buffers.bytes(), 0u);
}

TEST_F(CFRNodeBufferMemoryManagerTest, TwoManagersKeepTheirOwnBlocks) {
    CFRNodeBufferMemoryManager other;
    m_buffers.initialize(4096);
    other.initialize(1024);
    float* mine = m_buffers.allocate(8);
    float* theirs = other.allocate(8);
    mine[7] = 1.5f;
    theirs[7] = -2.5f;
    // Releasing or replacing one block leaves the other's contents and counts alone.
    other.shutdown();
    EXPECT_EQ(other.bytes(), 0u);
    EXPECT_EQ(m_buffers.bytes(), 4096u);
    // 8 floats at 4 bytes each.
    EXPECT_EQ(m_buffers.usedBytes(), 32u);
    EXPECT_EQ(mine[7], 1.5f);
    other.initialize(2048);
    // The next float follows directly after the first 8, so the other manager's release and new
    // block did not move this one's position.
    EXPECT_EQ(m_buffers.allocate(1), mine + 8);
}

TEST_F(CFRNodeBufferMemoryManagerTest, TheRefusedLockLineGoesToTheOwnersLog) {
    detail::setMemoryLockFunction([](const void*, std::size_t) {
        errno = EPERM;
        return -1;
    });
    std::string lines;
    LogSink log;
    // The callback appends to lines, which is declared before the sink and the manager and so
    // outlives both.
    log.redirect(
        [](void* user, std::int32_t level, const char* line) {
            *static_cast<std::string*>(user) += (level == LOG_ERROR ? "E " : "I ") + std::string(line) + "\n";
        },
        &lines);
    CFRNodeBufferMemoryManager withLog(&log);
    withLog.initialize(4096);
    // rfind with position 0 matches only at the start, which makes this a prefix test: error
    // level, then the message with the byte count.
    EXPECT_EQ(lines.rfind("E CFRNodeBufferMemoryManager: could not lock 4096 bytes", 0), 0u) << lines;
}

}  // namespace
}  // namespace Kestrune
