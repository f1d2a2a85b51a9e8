// Flat entry points for range text.
#pragma once

#include <cstdint>

extern "C" {

// Range text of count class bytes (each an IsomorphicHands value 0..168), newly allocated and
// zero-terminated; release it with deallocateRangeString_C. A byte that is not a hand class
// (169..255) or a null list with count > 0 writes one line to standard error and answers null.
char* rangeToString_C(const uint8_t* hands, uint64_t count);

// Releases text from rangeToString_C; null does nothing.
void deallocateRangeString_C(char* text);

}
