// Where the main window goes: its requested size centred on the monitor's work area, shrunk when
// it would not fit so that a margin stays free on every side, never below the minimum size.
#pragma once

namespace Kestrune::Shell {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct WindowSizing {
    int width = 1800;  // logical pixels
    int height = 1000;
    int minWidth = 500;
    int minHeight = 650;
    int marginX = 25;  // kept free on each side when the requested size would overflow
    int marginY = 25;
};

// The window's frame on workArea (logical pixels, the monitor's area without panels). The size
// is the requested one, or the work area less twice the margin where that is smaller, but at
// least the minimum; the frame is centred; when even the minimum does not fit it starts at the
// work area's corner plus the margin.
Rect placeWindow(const Rect& workArea, const WindowSizing& sizing = {});

}  // namespace Kestrune::Shell
