/*
 * Turns class numbers into range text through the engine's C interface. The values are checked and
 * narrowed to bytes first, then the engine's string is copied and released, and the encoding of
 * the copy is checked last.
 */
#include "host/session/range_to_string.h"

#include <string>

#include "engine/api/range_text_c.h"
#include "engine/cards/canonical_hands.h"
#include "host/session/fatal_error.h"

namespace Kestrune::Host {
namespace {

// Well-formed UTF-8: no stray continuation byte, no truncated or overlong sequence, nothing
// beyond U+10FFFF, no surrogate.
bool validUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the lead byte announces; cp starts with the lead byte's
        // own payload bits.
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // Rejects a cut-off sequence before the loop reads past the end: with size 2, i = 0 and
        // extra = 2, 0 + 2 >= 2 fails.
        if (i + extra >= text.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point that needs each length, indexed by extra. C0 80 decodes to 0
        // with extra = 1, below 0x80, so it is refused as overlong.
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

CommandResult range_to_string(const std::vector<std::uint64_t>& range) {
    std::vector<std::uint8_t> classes;
    classes.reserve(range.size());
    for (std::size_t i = 0; i < range.size(); ++i) {
        // Compared at full width, before the cast: 256 narrowed to a byte would pass as class 0.
        if (range[i] >= static_cast<std::uint64_t>(kNumIsomorphicHands)) {
            return CommandResult::failure("range[" + std::to_string(i) + "]: " + std::to_string(range[i]) +
                                          " is not a starting-hand class (0-168)");
        }
        classes.push_back(static_cast<std::uint8_t>(range[i]));
    }
    char* text = rangeToString_C(classes.data(), classes.size());
    if (text == nullptr) return CommandResult::failure("the range text could not be produced");
    // The copy has to come before the release, after which text must not be read.
    std::string copy(text);
    deallocateRangeString_C(text);
    if (!validUtf8(copy)) fatal("Invalid UTF-8");
    return CommandResult::success(std::move(copy));
}

}  // namespace Kestrune::Host
