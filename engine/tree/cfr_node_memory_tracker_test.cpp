#include "engine/tree/cfr_node_memory_tracker.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "engine/tree/log.h"

namespace Kestrune {
namespace {

TEST(CFRNodeMemoryTracker, PrintsEveryCounterInDecimalMegabytes) {
    CFRNodeMemoryTracker::resetALl();
    CFRNodeMemoryTracker::newPostFlopPlayerActionRange(0, 3'000'000);
    CFRNodeMemoryTracker::newPostFlopPlayerActionEVs(0, 500'000);
    CFRNodeMemoryTracker::newPostFlopPlayerActionDynamic(0, 1'500'000);
    CFRNodeMemoryTracker::newPostFlopPlayerActionDynamic(1'000'000, 250'000);  // shrinks to 750 000
    std::ostringstream out;
    Log::setOutput(&out);
    CFRNodeMemoryTracker::printAll();
    Log::setOutput(&std::cout);
    EXPECT_EQ(out.str(),
              "PostFlopPlayerActionNode: 0MB\n"
              "PostFlopPlayerActionNode - Range: 3MB\n"
              "PostFlopPlayerActionNode - EVs: 0.5MB\n"
              "PostFlopPlayerActionNode - Miscelaneous: 0.75MB\n"
              "ChanceNode: 0MB\n"
              "TerminalNode: 0MB\n"
              "Game Tree Size: 3.75MB\n");
}

TEST(CFRNodeMemoryTracker, ResetZeroesEveryCounter) {
    CFRNodeMemoryTracker::newPostFlopPlayerActionNode();
    CFRNodeMemoryTracker::newChanceNode();
    CFRNodeMemoryTracker::newTerminalNode();
    CFRNodeMemoryTracker::newPostFlopPlayerActionRange(0, 8);
    CFRNodeMemoryTracker::newPostFlopPlayerActionEVs(0, 8);
    CFRNodeMemoryTracker::newPostFlopPlayerActionDynamic(0, 8);
    CFRNodeMemoryTracker::resetALl();
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeBytes() + CFRNodeMemoryTracker::chanceNodeBytes() +
                  CFRNodeMemoryTracker::terminalNodeBytes() +
                  CFRNodeMemoryTracker::postFlopPlayerActionNodeRangeBytes() +
                  CFRNodeMemoryTracker::postFlopPlayerActionNodeEVBytes() +
                  CFRNodeMemoryTracker::postFlopPlayerActionNodeDynamicBytes(),
              0u);
}

}  // namespace
}  // namespace Kestrune
