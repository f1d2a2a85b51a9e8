#include "engine/results/all_hands_result.h"

#include <algorithm>
#include <memory>

namespace Kestrune {
namespace {

constexpr std::uint64_t kValuesPerHand = 3;

// Owns the record array until it is handed out, so that a failure part-way frees what was made.
struct HandResultsGuard {
    HandResult_C* records = nullptr;
    ~HandResultsGuard() { releaseHandResults(records, kNumCombinations); }
};

}  // namespace

std::pair<HandResult_C*, std::uint64_t> allocateAllHandsResultsVec(const PostFlopActionNodeResults& results,
                                                                   const ReverseLookUp& lookUp) {
    const std::uint64_t hands = results.numberOfHands;
    const std::uint64_t actions = results.numberOfActions;
    HandResultsGuard guard;
    guard.records = new HandResult_C[kNumCombinations]();
    for (int c = 0; c < kNumCombinations; ++c) {
        if (lookUp[c] == -1) continue;
        const auto h = static_cast<std::size_t>(lookUp[c]);
        HandResult_C& record = guard.records[c];
        if (actions > 0) {
            record.strategy = new double[actions];
            record.strategyCount = actions;
            for (std::uint64_t a = 0; a < actions; ++a) record.strategy[a] = results.strategies.at(a * hands + h);
            record.actionValues = new double[kValuesPerHand * actions];
            record.actionValueCount = kValuesPerHand * actions;
            for (std::uint64_t a = 0; a < actions; ++a) {
                record.actionValues[kValuesPerHand * a] = results.actionEvs.at(a * hands + h);
                record.actionValues[kValuesPerHand * a + 1] = results.equities.at(h);
                record.actionValues[kValuesPerHand * a + 2] = results.actionEqr.at(a * hands + h);
            }
        }
        record.values = new double[kValuesPerHand];
        record.valueCount = kValuesPerHand;
        record.values[0] = results.evs.at(h);
        record.values[1] = results.equities.at(h);
        record.values[2] = results.eqr.at(h);
        if (results.madeHands.size() > 0) {
            record.madeHands = new bool[kNumMadeHandCategories];
            record.madeHandCount = kNumMadeHandCategories;
            const std::size_t row = static_cast<std::size_t>(c) * kNumMadeHandCategories;
            for (int k = 0; k < kNumMadeHandCategories; ++k) record.madeHands[k] = results.madeHands.at(row + k);
        }
        record.locked = results.locked.size() > 0 && results.locked.at(h) != 0;
        record.weight = results.weights[c];
        record.matchupWeight = results.matchupWeights.at(h);
    }
    return {std::exchange(guard.records, nullptr), kNumCombinations};
}

void releaseHandResults(HandResult_C* records, std::uint64_t count) noexcept {
    if (records == nullptr) return;
    for (std::uint64_t i = 0; i < count; ++i) {
        delete[] records[i].strategy;
        delete[] records[i].values;
        delete[] records[i].madeHands;
        delete[] records[i].actionValues;
    }
    delete[] records;
}

NodeActions_C allocateNodeActions(const PostFlopActionsEnum* actions, const std::uint32_t* bets, std::size_t count) {
    if (count == 0) return {};
    // Smart pointers hold both arrays until the end, so a failed second allocation does not leak
    // the first.
    auto kinds = std::make_unique<std::int64_t[]>(count);
    auto amounts = std::make_unique<std::int64_t[]>(count);
    for (std::size_t a = 0; a < count; ++a) {
        kinds[a] = static_cast<std::int64_t>(actions[a]);
        amounts[a] = static_cast<std::int64_t>(bets[a]);
    }
    return {kinds.release(), amounts.release(), count};
}

void releaseNodeActions(NodeActions_C& actions) noexcept {
    delete[] actions.actionKinds;
    delete[] actions.betAmounts;
    actions = {};
}

void releaseAllHandsResult(AllHandsResultsVec_C& result) noexcept {
    releaseHandResults(result.handResults, result.handResultCount);
    releaseHandResults(result.opponentResults, result.opponentResultCount);
    delete[] result.actionKinds;
    delete[] result.betAmounts;
    delete[] result.path;
    // Clearing the pointers and counts makes a repeated call harmless.
    result = {};
}

}  // namespace Kestrune
