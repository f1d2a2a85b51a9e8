#include "shell/desktop/window_geometry.h"

#include <algorithm>

namespace Kestrune::Shell {
namespace {

// One axis: size and offset within an area of length `area` starting at `start`.
void placeAxis(int start, int area, int requested, int minimum, int margin, int& offset, int& size) {
    size = requested;
    if (size > area) size = std::max(minimum, area - 2 * margin);
    if (size <= area) {
        offset = start + (area - size) / 2;
    } else {
        offset = start + margin;
    }
}

}  // namespace

Rect placeWindow(const Rect& workArea, const WindowSizing& sizing) {
    Rect r;
    placeAxis(workArea.x, workArea.width, sizing.width, sizing.minWidth, sizing.marginX, r.x, r.width);
    placeAxis(workArea.y, workArea.height, sizing.height, sizing.minHeight, sizing.marginY, r.y, r.height);
    return r;
}

}  // namespace Kestrune::Shell
