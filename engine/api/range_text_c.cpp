/*
 * Turns a caller's array of class bytes into zero-terminated text on the heap and takes that text
 * back for release. Bytes are checked before they are cast to the enum, and a standard exception
 * raised on the way ends as a line on standard error and a null result.
 */
#include "engine/api/range_text_c.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <vector>

#include "engine/cards/range_text.h"

extern "C" char* rangeToString_C(const uint8_t* hands, uint64_t count) {
    try {
        if (hands == nullptr && count > 0) throw std::invalid_argument("hand list is null");
        std::vector<Kestrune::IsomorphicHands> classes;
        classes.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            if (hands[i] >= Kestrune::kNumIsomorphicHands) {
                throw std::invalid_argument("hand class " + std::to_string(hands[i]) + " at position " +
                                            std::to_string(i) + " is not a starting-hand class (0-168)");
            }
            classes.push_back(static_cast<Kestrune::IsomorphicHands>(hands[i]));
        }
        const std::string text = Kestrune::StringConversion::rangeToString(classes);
        char* out = new char[text.size() + 1];
        // The extra byte copies the terminator, so an empty text still gives an owned one-byte
        // array.
        std::memcpy(out, text.c_str(), text.size() + 1);
        return out;
    } catch (const std::exception& e) {
        std::cerr << "Range To String Error: " << e.what() << '\n';
        return nullptr;
    }
}

extern "C" void deallocateRangeString_C(char* text) { delete[] text; }
