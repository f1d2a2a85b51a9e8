#include "engine/results/node_values.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>

#include <tbb/task_group.h>

#include "engine/base/first_error.h"
#include "engine/solving/decision_step.h"
#include "engine/solving/two_player_best_response.h"

namespace Kestrune {
namespace {

std::size_t handCount(const ReverseLookUp& lookUp) {
    return static_cast<std::size_t>(std::count_if(lookUp.begin(), lookUp.end(), [](std::int16_t h) { return h >= 0; }));
}

}  // namespace

NodeCounterfactualValues averageStrategyValues(PostFlopPlayerActionNode& node, const WalkPosition& position,
                                               const float* oopReach, const float* ipReach,
                                               const NodeValueTables& tables) {
    const auto actor = static_cast<Player>(node.playerIdx());
    const Player other = actor == OOP ? IP : OOP;
    const std::array<const ReverseLookUp*, 2> lookUps = {&tables.reverseLookUps.first, &tables.reverseLookUps.second};
    const std::array<std::size_t, 2> hands = {handCount(*lookUps[OOP]), handCount(*lookUps[IP])};
    const std::array<const float*, 2> reach = {oopReach, ipReach};
    if (hands[actor] != node.numberOfHands()) {
        throw std::invalid_argument("the node's hand count is not its player's hand list");
    }

    // Showdowns without rake sweep faster from plans; only the boards below the node need one.
    std::unique_ptr<const ShowdownPlans> plans;
    if (tables.rake == 0) {
        plans = std::make_unique<const ShowdownPlans>(tables.strengths, position.board[3], position.board[4]);
    }
    FirstError errors;
    const auto walkFor = [&](Player player) {
        BestResponseWalk walk;
        walk.player = player;
        walk.playerHands = hands[player];
        walk.opponentHands = hands[1 - player];
        walk.playerLookUp = lookUps[player];
        walk.opponentLookUp = lookUps[1 - player];
        walk.strengths = &tables.strengths;
        walk.isomorphism = &tables.isomorphism;
        walk.rake = tables.rake;
        walk.rakeCap = tables.rakeCap;
        walk.vectorSwitch = true;
        walk.errors = &errors;
        walk.showdownPlans = plans.get();
        walk.goal = WalkGoal::AverageValues;
        walk.locks = tables.locks;
        return walk;
    };
    const BestResponseWalk actorWalk = walkFor(actor);
    const BestResponseWalk otherWalk = walkFor(other);

    NodeCounterfactualValues values;
    const std::size_t actions = node.numberOfActions();
    values.actions.allocate(actions * hands[actor]);
    values.other.allocate(hands[other]);
    const auto children = node.actionNodes();
    tbb::task_group group;
    // The actor's own actions leave the other player's reach as it is.
    for (std::size_t a = 0; a < actions; ++a) {
        group.run([&, a] {
            try {
                TwoPlayerBestResponse::findBestResponse(actorWalk, values.actions.data() + a * hands[actor],
                                                        children[a], positionAfterAction(position, node, a, actor),
                                                        reach[other]);
            } catch (...) {
                errors.capture();
            }
        });
    }
    group.run([&] {
        TwoPlayerBestResponse::findBestResponse(otherWalk, values.other.data(), &node, position, reach[actor]);
    });
    group.wait();
    if (errors.failed()) {
        if (errors.outOfMemory()) throw std::bad_alloc();
        throw std::runtime_error("the node's values could not be computed: " + errors.message());
    }
    return values;
}

}  // namespace Kestrune
