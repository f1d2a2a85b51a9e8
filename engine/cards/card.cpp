/*
 * Converts card codes to two-character text and back, using positions in kRankChars and
 * kSuitChars, plus one, as the rank and suit numbers.
 */
#include "engine/cards/card.h"

#include <cctype>
#include <stdexcept>

namespace Kestrune {

std::string cardToString(CardValue v) {
    if (v == NUM_OF_CARDS) throw std::invalid_argument("cardValue cannot be NUM_OF_CARDS.");
    if (!isRealCard(v)) {
        throw std::invalid_argument("card value " + std::to_string(static_cast<int>(v)) + " is not a card (1-52)");
    }
    return {kRankChars[rankOf(v) - 1], kSuitChars[suitOf(v) - 1]};
}

std::optional<CardValue> cardFromString(std::string_view text) noexcept {
    // Everything before the last character is the rank; for empty text size() - 1 would wrap
    // around, so the length is then 0.
    std::string_view rankText = text.substr(0, text.empty() ? 0 : text.size() - 1);
    if (text.size() < 2) return std::nullopt;
    // tolower is undefined for negative char values, hence the cast to unsigned char.
    const char suitChar = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
    const auto suitPos = kSuitChars.find(suitChar);
    if (suitPos == std::string_view::npos) return std::nullopt;

    std::size_t rankPos = std::string_view::npos;
    if (rankText == "10") {
        rankPos = kRankChars.find('T');
    } else if (rankText.size() == 1) {
        rankPos = kRankChars.find(static_cast<char>(std::toupper(static_cast<unsigned char>(rankText[0]))));
    }
    if (rankPos == std::string_view::npos) return std::nullopt;
    // For "10c" the positions are 8 and 0, giving rank 9, suit 1 and code 4 * 8 + 1 = 33.
    return makeCard(static_cast<CardRank>(rankPos + 1), static_cast<SuitRanks>(suitPos + 1));
}

}  // namespace Kestrune
