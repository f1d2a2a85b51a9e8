// The error buffers of the flat entry points that answer false with a reason.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace Kestrune::detail {

// Copies text into error (NUL-terminated, cut to capacity); null or empty buffers get nothing.
inline void putError(char* error, std::size_t capacity, const std::string& text) {
    if (error == nullptr || capacity == 0) return;
    const std::size_t n = std::min(capacity - 1, text.size());
    std::memcpy(error, text.data(), n);
    error[n] = '\0';
}

// Runs f; answers true with an empty error, or false with what made it throw.
template <typename F>
bool guardedWithError(char* error, std::size_t capacity, F&& f) {
    try {
        f();
        putError(error, capacity, "");
        return true;
    } catch (const std::bad_alloc&) {
        putError(error, capacity, "out of memory");
    } catch (const std::exception& e) {
        putError(error, capacity, e.what());
    } catch (...) {
        putError(error, capacity, "unknown error");
    }
    return false;
}

}  // namespace Kestrune::detail
