#include "engine/tree/terminal_node.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "engine/base/spin_lock.h"

namespace Kestrune {
namespace {

#if !defined(__SANITIZE_ADDRESS__)

// Slots of one leaf each, in slabs that stay with the process: a freed slot goes on a list the
// next leaf takes it from, so the slabs never hold more than the most leaves alive at once.
class LeafSlots {
public:
    void* take() {
        const std::lock_guard guard(m_lock);
        if (m_free == nullptr) grow();
        Slot* slot = m_free;
        m_free = slot->next;
        return slot;
    }

    void give(void* p) noexcept {
        auto* slot = static_cast<Slot*>(p);
        const std::lock_guard guard(m_lock);
        slot->next = m_free;
        m_free = slot;
    }

private:
    union Slot {
        Slot* next;
        alignas(TerminalNode) std::byte leaf[sizeof(TerminalNode)];
    };
    static_assert(sizeof(Slot) == sizeof(TerminalNode), "a slot is exactly one leaf");
    static constexpr std::size_t kSlotsPerSlab = 4096;

    void grow() {
        m_slabs.push_back(std::make_unique<Slot[]>(kSlotsPerSlab));
        Slot* slab = m_slabs.back().get();
        for (std::size_t i = 0; i < kSlotsPerSlab; ++i) {
            slab[i].next = m_free;
            m_free = &slab[i];
        }
    }

    SpinLock m_lock;
    Slot* m_free = nullptr;
    std::vector<std::unique_ptr<Slot[]>> m_slabs;
};

// Never destroyed: trees owned by static objects are destroyed after any static here would be.
LeafSlots& leafSlots() {
    static LeafSlots* const slots = new LeafSlots;
    return *slots;
}

#endif

}  // namespace

void* TerminalNode::operator new(std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    return ::operator new(size);
#else
    if (size != sizeof(TerminalNode)) return ::operator new(size);
    return leafSlots().take();
#endif
}

void TerminalNode::operator delete(void* p, std::size_t size) noexcept {
    if (p == nullptr) return;
#if defined(__SANITIZE_ADDRESS__)
    ::operator delete(p, size);
#else
    if (size != sizeof(TerminalNode)) {
        ::operator delete(p, size);
        return;
    }
    leafSlots().give(p);
#endif
}

}  // namespace Kestrune
