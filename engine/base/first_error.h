// The first failure of a parallel walk, kept with its explanation.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>

namespace Kestrune {

// Many tasks of one walk may fail at once; the first exception is kept so that the one error
// reported at the end says what went wrong, and the flag lets every other task return early.
// Thread-safe.
class FirstError {
public:
    // Whether any failure was recorded. One atomic load.
    bool failed() const noexcept { return m_failed.load(std::memory_order_acquire); }

    // Call inside a catch handler: records the exception being handled if it is the first.
    void capture() noexcept;

    // The first failure's what() ("unknown exception" for a non-standard one); "" when none.
    std::string message() const;
    // The first failure was an allocation failure.
    bool outOfMemory() const;

private:
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_mutex;
    std::exception_ptr m_first;
};

}  // namespace Kestrune
