/*
 * Turns the host's flat record into the starting state used by builds and estimates, copying the
 * board and size lists so that they do not depend on the caller's memory. Missing pointers are
 * reported by exception, which the entry points turn into error lines.
 */
#include "engine/api/spot_record.h"

#include <stdexcept>

namespace Kestrune {
namespace {

std::vector<double> copySizes(const double* sizes, std::uint64_t count, const char* what) {
    // An empty list is accepted before the pointer is looked at, so null with count 0 is valid.
    // Null bets with betCount 2 throw "bet sizes is null".
    if (count == 0) return {};
    if (sizes == nullptr) throw std::invalid_argument(std::string(what) + " is null");
    return {sizes, sizes + count};
}

StreetOptions streetOptions(const KestruneStreetSizes_C& s) {
    return {copySizes(s.bets, s.betCount, "bet sizes"), copySizes(s.raises, s.raiseCount, "raise sizes"),
            s.allIn != 0};
}

}  // namespace

PostFlopStartingGameState startingStateFromRecord(const PostFlopSpotRecord_C& record) {
    if (record.oopWeights == nullptr || record.ipWeights == nullptr) throw std::invalid_argument("range weights are null");
    if (record.boardLength > 0 && record.board == nullptr) throw std::invalid_argument("board is null");
    std::vector<CardValue> board;
    board.reserve(record.boardLength);
    for (std::uint64_t i = 0; i < record.boardLength; ++i) board.push_back(static_cast<CardValue>(record.board[i]));
    // Sizes 0 to 2 go to the out-of-position player and 3 to 5 to the other, in the same order as
    // the two ranges.
    PostFlopStartingGameState state(
        std::move(board), record.startingPot, record.effectiveStack, record.rake, static_cast<double>(record.rakeCap),
        record.allInThreshold, record.mergingThreshold, record.maxNumberOfActions,
        canonicalRangeFromWeights(record.oopWeights), canonicalRangeFromWeights(record.ipWeights),
        {streetOptions(record.sizes[0]), streetOptions(record.sizes[1]), streetOptions(record.sizes[2])},
        {streetOptions(record.sizes[3]), streetOptions(record.sizes[4]), streetOptions(record.sizes[5])});
    state.setCompressedStorage(record.compressedStorage != 0);
    return state;
}

}  // namespace Kestrune
