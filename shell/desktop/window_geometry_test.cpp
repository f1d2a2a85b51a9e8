/*
 * Checks where placeWindow puts a window in work areas that are larger than, equal to or smaller
 * than the size it would like, comparing all four fields of the returned rectangle.
 */
#include "shell/desktop/window_geometry.h"

#include <gtest/gtest.h>

namespace Kestrune::Shell {
namespace {

TEST(PlaceWindow, CentresOrShrinksWithTheMargin) {
    struct Case {
        const char* what;
        Rect workArea;
        Rect expected;
    };
    // 1280 wide leaves 1280 - 2 * 25 = 1230 after the margins. At 400 wide the minimum of 500
    // wins, and x is 25 where centring would give (400 - 500) / 2 = -50.
    const Case cases[] = {
        {"fits: centred", {0, 0, 1920, 1080}, {60, 40, 1800, 1000}},
        {"fits exactly", {0, 0, 1800, 1000}, {0, 0, 1800, 1000}},
        {"work area below a top panel", {0, 32, 1920, 1048}, {60, 56, 1800, 1000}},
        {"second monitor", {1920, 0, 2560, 1440}, {1920 + 380, 220, 1800, 1000}},
        {"too wide: margin kept, height fits", {0, 0, 1280, 1024}, {25, 12, 1230, 1000}},
        {"too wide and too high", {0, 0, 1280, 800}, {25, 25, 1230, 750}},
        {"too high only", {0, 0, 1920, 900}, {60, 25, 1800, 850}},
        {"smaller than the minimum plus margins", {0, 0, 520, 660}, {10, 5, 500, 650}},
        {"smaller than the minimum", {0, 0, 400, 600}, {25, 25, 500, 650}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect r = placeWindow(c.workArea);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

}  // namespace
}  // namespace Kestrune::Shell
