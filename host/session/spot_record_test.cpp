/*
 * Checks that a payload survives the trip through OwnedSpotRecord and startingStateFromRecord, by
 * comparing the resulting engine state with the values set on the default spot.
 */
#include "host/session/spot_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/api/spot_record.h"
#include "engine/cards/card.h"

namespace Kestrune::Host {
namespace {

TEST(SpotRecord, CarriesThePayloadIntoTheEngineState) {
    auto params = defaultStartingParams();
    // Cards 52, 40 and 34 must come back as the ace of hearts, jack of hearts and ten of diamonds,
    // in this order.
    params.board = {52, 40, 34};
    params.rakeCap = 7;
    params.oopTurn.bets = {{0.33, 0}, {0.03, 1}};
    // Only one river flag is cleared; riverOopAllIn staying true shows that the groups do not
    // share it.
    params.ipRiver.allIn = false;
    const OwnedSpotRecord owned(params);
    const PostFlopStartingGameState state = startingStateFromRecord(owned.record());
    EXPECT_EQ(state.startingBoard(), (std::vector<CardValue>{aceHearts, jackHearts, tenDiamonds}));
    // Pot, stack, all-in threshold and action limit are not set above, so these figures follow
    // defaultStartingParams.
    EXPECT_EQ(state.startingPot(), 25u);
    EXPECT_EQ(state.effectiveStack(), 50u);
    EXPECT_DOUBLE_EQ(state.rakeCap(), 7.0);
    EXPECT_DOUBLE_EQ(state.allInThreshold(), 0.67);
    EXPECT_EQ(state.maxNumberOfActions(), 4u);
    ASSERT_EQ(state.turnOopBet().size(), 2u);
    EXPECT_EQ(state.turnOopBet()[0], 0.33);
    EXPECT_NEAR(state.turnOopBet()[1], 0.656666666, 1e-8);
    EXPECT_FALSE(state.riverIpAllIn());
    EXPECT_TRUE(state.riverOopAllIn());
    EXPECT_EQ(state.oopRange(), canonicalRangeFromWeights(params.oopRange.data()));
    EXPECT_EQ(state.ipRange().size(), canonicalRangeFromWeights(params.ipRange.data()).size());
    EXPECT_FALSE(state.compressedStorage());
}

TEST(SpotRecord, CarriesTheStorageMode) {
    // Both values are tried, so a flag stuck at either one fails.
    for (const bool compressed : {false, true}) {
        auto params = defaultStartingParams();
        params.compressedStorage = compressed;
        const OwnedSpotRecord owned(params);
        EXPECT_EQ(owned.record().compressedStorage, compressed ? 1 : 0);
        EXPECT_EQ(startingStateFromRecord(owned.record()).compressedStorage(), compressed);
    }
}

}  // namespace
}  // namespace Kestrune::Host
