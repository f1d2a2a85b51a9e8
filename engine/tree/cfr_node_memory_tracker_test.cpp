/*
 * Checks the tracker's printed report, including a buffer that shrinks, and that a reset clears
 * all five counters. Everything runs on one thread, so the totals are exact when read.
 */
#include "engine/tree/cfr_node_memory_tracker.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "engine/base/log.h"

namespace Kestrune {
namespace {

// Collects a sink's lines into a string.
void appendLine(void* user, std::int32_t, const char* line) {
    *static_cast<std::string*>(user) += std::string(line) + "\n";
}

TEST(CFRNodeMemoryTracker, PrintsEveryCounterInDecimalMegabytes) {
    CFRNodeMemoryTracker tracker;
    tracker.newPostFlopPlayerActionRange(0, 3'000'000);
    tracker.newPostFlopPlayerActionDynamic(0, 1'500'000);
    // Adds 250,000 - 1,000,000 as a wrapped unsigned value: 1,500,000 less 750,000 leaves 750,000.
    tracker.newPostFlopPlayerActionDynamic(1'000'000, 250'000);  // shrinks to 750 000
    std::string out;
    LogSink log;
    log.redirect(&appendLine, &out);
    tracker.printAll(log);
    // No node was created, so the three object lines print 0; the total is 3 + 0.75. The label
    // spellings are part of the expected text.
    EXPECT_EQ(out,
              "PostFlopPlayerActionNode: 0MB\n"
              "PostFlopPlayerActionNode - Range: 3MB\n"
              "PostFlopPlayerActionNode - Miscelaneous: 0.75MB\n"
              "ChanceNode: 0MB\n"
              "TerminalNode: 0MB\n"
              "Game Tree Size: 3.75MB\n");
}

TEST(CFRNodeMemoryTracker, ResetZeroesEveryCounter) {
    CFRNodeMemoryTracker tracker;
    // Every counter gets a nonzero amount first, so a counter that reset forgot would show up in
    // the sum below.
    tracker.newPostFlopPlayerActionNode();
    tracker.newChanceNode();
    tracker.newTerminalNode();
    tracker.newPostFlopPlayerActionRange(0, 8);
    tracker.newPostFlopPlayerActionDynamic(0, 8);
    tracker.resetALl();
    EXPECT_EQ(tracker.postFlopPlayerActionNodeBytes() + tracker.chanceNodeBytes() + tracker.terminalNodeBytes() +
                  tracker.postFlopPlayerActionNodeRangeBytes() + tracker.postFlopPlayerActionNodeDynamicBytes(),
              0u);
}

}  // namespace
}  // namespace Kestrune
