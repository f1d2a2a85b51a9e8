#include "engine/solving/scratch_arena.h"

#include <algorithm>
#include <cassert>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KESTRUNE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KESTRUNE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KESTRUNE_POISON(p, n) ((void)(p), (void)(n))
#define KESTRUNE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Kestrune {
namespace {

constexpr std::size_t kAlignment = 128;
constexpr std::size_t kBlockBytes = std::size_t{8} << 20;

std::size_t roundUp(std::size_t bytes) { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

}  // namespace

ScratchArena::~ScratchArena() {
    for (Block& block : m_blocks) KESTRUNE_UNPOISON(block.memory.get(), block.size);
}

ScratchArena& ScratchArena::local() {
    thread_local ScratchArena arena;
    return arena;
}

float* ScratchArena::allocate(std::size_t n, bool zero) {
    if (n > SIZE_MAX / sizeof(float) / 2) throw std::bad_alloc();
    const std::size_t bytes = roundUp(std::max<std::size_t>(n, 1) * sizeof(float));
    const std::size_t needed = bytes + kAlignment;  // room for aligning the start
    // Find room in the current block or a later one, adding a block when none has it.
    while (m_current < m_blocks.size() && m_blocks[m_current].size - m_blocks[m_current].used < needed) {
        ++m_current;
        if (m_current < m_blocks.size()) m_blocks[m_current].used = 0;
    }
    if (m_current == m_blocks.size()) {
        Block block;
        block.size = std::max(kBlockBytes, needed);
        // Not value-initialised: an untouched page of a block takes no memory, and most of a
        // block is never reached (arrays are zero-filled when asked for, as they are handed out).
        block.memory.reset(new std::byte[block.size]);
        // Under the address sanitizer, only live arrays are addressable.
        KESTRUNE_POISON(block.memory.get(), block.size);
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks[m_current];
    auto base = reinterpret_cast<std::uintptr_t>(block.memory.get()) + block.used;
    const std::uintptr_t aligned = (base + kAlignment - 1) / kAlignment * kAlignment;
    m_marks.push_back({m_current, block.used});
    block.used = aligned - reinterpret_cast<std::uintptr_t>(block.memory.get()) + bytes;
    auto* p = reinterpret_cast<float*>(aligned);
    KESTRUNE_UNPOISON(p, n * sizeof(float));
    if (zero) std::memset(p, 0, n * sizeof(float));
    return p;
}

// p is not consulted: the newest mark alone decides what is released.
void ScratchArena::release(float* p) noexcept {
    assert(!m_marks.empty());
    (void)p;
    const Mark mark = m_marks.back();
    m_marks.pop_back();
    Block& block = m_blocks[mark.block];
    KESTRUNE_POISON(block.memory.get() + mark.used, block.used - mark.used);
    m_current = mark.block;
    block.used = mark.used;
}

}  // namespace Kestrune
