#pragma once

#include <cstdint>

// Where the window opening puts things on the main screen. Positions are
// whole pixels; halves are computed in double precision and truncated
// toward zero, negative results included, and nothing is clamped.
std::int64_t centredStart(std::int64_t screenSize, std::int64_t panelSize);

// Left edge of the quit corner: flush with the screen's right edge.
std::int64_t quitCornerLeft(std::int64_t screenWidth, std::int64_t cornerWidth);
