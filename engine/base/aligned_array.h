// 128-byte aligned storage for every per-hand and per-action array of the engine, and for the
// large per-board tables: cache-line and vector-register friendly, zero-filled on allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Kestrune {

inline constexpr std::size_t kArrayAlignment = 128;

namespace detail {

// Zero-filled block of `bytes` bytes (rounded up to the alignment) aligned to 128 bytes.
inline void* alignedZeroedAlloc(std::size_t bytes) {
    const std::size_t rounded = (bytes + kArrayAlignment - 1) / kArrayAlignment * kArrayAlignment;
    void* p = ::operator new(rounded, std::align_val_t{kArrayAlignment});
    std::memset(p, 0, rounded);
    return p;
}

inline void alignedFree(void* p) noexcept { ::operator delete(p, std::align_val_t{kArrayAlignment}); }

}  // namespace detail

// A fixed-size array of trivially copyable T, 128-byte aligned and zero-filled when allocated.
// Owns its memory unless it is a view over someone else's; a view never allocates.
template <typename T>
class AlignedDynamicFixedArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are zero-filled and copied as bytes");

public:
    AlignedDynamicFixedArray() = default;
    explicit AlignedDynamicFixedArray(std::size_t n) { allocate(n); }
    // A view over n elements at data (not owned).
    static AlignedDynamicFixedArray view(T* data, std::size_t n) noexcept {
        AlignedDynamicFixedArray a;
        a.m_data = data;
        a.m_size = n;
        a.m_view = true;
        return a;
    }

    AlignedDynamicFixedArray(const AlignedDynamicFixedArray&) = delete;
    AlignedDynamicFixedArray& operator=(const AlignedDynamicFixedArray&) = delete;
    AlignedDynamicFixedArray(AlignedDynamicFixedArray&& o) noexcept
        : m_size(std::exchange(o.m_size, 0)), m_data(std::exchange(o.m_data, nullptr)), m_view(std::exchange(o.m_view, false)) {}
    AlignedDynamicFixedArray& operator=(AlignedDynamicFixedArray&& o) noexcept {
        if (this != &o) {
            release();
            m_size = std::exchange(o.m_size, 0);
            m_data = std::exchange(o.m_data, nullptr);
            m_view = std::exchange(o.m_view, false);
        }
        return *this;
    }
    ~AlignedDynamicFixedArray() { release(); }

    // Replaces the contents with n zero elements. Throws std::runtime_error on a view and
    // std::invalid_argument "size must be greater than 0." for n = 0.
    void allocate(std::size_t n) {
        if (m_view) throw std::runtime_error("Allocation and deallocation does not occur in a view.");
        if (n == 0) throw std::invalid_argument("size must be greater than 0.");
        T* fresh = static_cast<T*>(detail::alignedZeroedAlloc(n * sizeof(T)));
        release();
        m_data = fresh;
        m_size = n;
    }

    std::size_t size() const noexcept { return m_size; }
    bool isView() const noexcept { return m_view; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }
    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_size; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }

    T& operator[](std::size_t i) noexcept { return m_data[i]; }
    const T& operator[](std::size_t i) const noexcept { return m_data[i]; }
    // Checked access: std::out_of_range "Index is out of range.".
    T& at(std::size_t i) {
        if (i >= m_size) throw std::out_of_range("Index is out of range.");
        return m_data[i];
    }
    const T& at(std::size_t i) const {
        if (i >= m_size) throw std::out_of_range("Index is out of range.");
        return m_data[i];
    }

private:
    void release() noexcept {
        if (!m_view && m_data != nullptr) detail::alignedFree(m_data);
        m_data = nullptr;
        m_size = 0;
    }

    std::size_t m_size = 0;
    T* m_data = nullptr;
    bool m_view = false;
};

struct AlignedDeleter {
    template <typename T>
    void operator()(T* p) const noexcept {
        p->~T();
        detail::alignedFree(p);
    }
};

// Exclusive owner of one T allocated with 128-byte alignment.
template <typename T>
using AlignedUniquePtr = std::unique_ptr<T, AlignedDeleter>;

// Constructs a T in fresh 128-byte aligned storage (zero-filled before construction).
template <typename T, typename... Args>
AlignedUniquePtr<T> makeAlignedUnique(Args&&... args) {
    void* p = detail::alignedZeroedAlloc(sizeof(T));
    try {
        return AlignedUniquePtr<T>(new (p) T(std::forward<Args>(args)...));
    } catch (...) {
        detail::alignedFree(p);
        throw;
    }
}

}  // namespace Kestrune
