// Per-thread stack of temporary arrays for the tree walks.
//
// A walk allocates a few per-hand arrays at every node visit and frees them when the visit ends.
// On a task-scheduler thread these lifetimes nest strictly: a task started while another waits
// for its children runs to completion before the waiting frame resumes, and a frame's arrays die
// on the thread that made them. So a bump stack per thread serves every request without the
// general heap; each array is released in the reverse order of its allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace Kestrune {

class ScratchArena {
public:
    ScratchArena() = default;
    ~ScratchArena();
    ScratchArena(const ScratchArena&) = delete;
    ScratchArena& operator=(const ScratchArena&) = delete;

    // The calling thread's arena.
    static ScratchArena& local();

    // n floats, 128-byte aligned, zero-filled when zero is set. Freed by release in reverse order.
    float* allocate(std::size_t n, bool zero);
    // Releases the most recent allocation (which must be p).
    void release(float* p) noexcept;

private:
    struct Block {
        std::unique_ptr<std::byte[]> memory;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    struct Mark {
        std::size_t block;
        std::size_t used;
    };
    std::vector<Block> m_blocks;
    std::vector<Mark> m_marks;
    std::size_t m_current = 0;
};

// A zero-filled (or uninitialised) per-hand array from the calling thread's arena, released when
// it goes out of scope. Not copyable or movable: its lifetime is its scope.
class ScratchArray {
public:
    explicit ScratchArray(std::size_t n, bool zero = true) : m_data(ScratchArena::local().allocate(n, zero)), m_size(n) {}
    ~ScratchArray() { ScratchArena::local().release(m_data); }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    float* data() noexcept { return m_data; }
    const float* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    float& operator[](std::size_t i) noexcept { return m_data[i]; }
    float operator[](std::size_t i) const noexcept { return m_data[i]; }

private:
    float* m_data;
    std::size_t m_size;
};

}  // namespace Kestrune
