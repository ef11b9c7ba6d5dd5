#pragma once

#include <cstdint>

// The main window's design size: the pages are laid out for it, so it is
// also the smallest screen on which nothing of them is cut.
inline constexpr int kDesignWidth = 1158;
inline constexpr int kDesignHeight = 916;

// The page panel's height, and how far below its top the task page's live
// stimulus panel begins (the task page's panel lies 182 below the page
// panel's top, the stimulus panel 2 below that).
inline constexpr int kPagePanelHeight = 800;
inline constexpr int kStimulusTopOnPage = 184;

// Where the window opening puts things on the main screen. Positions are
// whole pixels; halves are computed in double precision and truncated
// toward zero, negative results included, and nothing is clamped.
std::int64_t centredStart(std::int64_t screenSize, std::int64_t panelSize);

// Left edge of the quit corner: flush with the screen's right edge.
std::int64_t quitCornerLeft(std::int64_t screenWidth, std::int64_t cornerWidth);

// The tallest a fault box at the top of a screen of this height may be, its
// frame included: it ends a few pixels above the live stimulus panel, so
// that it covers neither the stimulus nor the options below it.
std::int64_t faultBoxHeightLimit(std::int64_t screenHeight);
