/*
 * Keeps the first exception captured by concurrent tasks and later turns it into text or an
 * out-of-memory verdict; readers copy the pointer under the mutex and rethrow it after unlocking,
 * so that catch clauses recover its type.
 */
#include "engine/base/first_error.h"

#include <new>

namespace Kestrune {

void FirstError::capture() noexcept {
    {
        const std::lock_guard guard(m_mutex);
        if (m_first == nullptr) m_first = std::current_exception();
    }
    // Stored after the pointer, so a thread that sees the flag set finds the exception already
    // recorded.
    m_failed.store(true, std::memory_order_release);
}

std::string FirstError::message() const {
    std::exception_ptr first;
    {
        const std::lock_guard guard(m_mutex);
        first = m_first;
    }
    // A capture made outside a catch handler stores a null pointer but still sets the flag.
    if (first == nullptr) return failed() ? "unknown exception" : "";
    try {
        std::rethrow_exception(first);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

bool FirstError::outOfMemory() const {
    std::exception_ptr first;
    {
        const std::lock_guard guard(m_mutex);
        first = m_first;
    }
    if (first == nullptr) return false;
    try {
        std::rethrow_exception(first);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace Kestrune
