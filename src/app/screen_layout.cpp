/*
 * Computes where the window opening places the page panel and the quit corner, and the fault box's
 * height limit, from the screen's size.
 */
#include "app/screen_layout.h"

std::int64_t centredStart(std::int64_t screenSize, std::int64_t panelSize)
{
    // For example, a screen of 1000 and a panel of 801 give 500 - 400.5 = 99.5, which becomes 99.
    const double sum = static_cast<double>(screenSize) * 0.5 + static_cast<double>(panelSize) * -0.5;
    return static_cast<std::int64_t>(sum); // truncates toward zero
}

std::int64_t quitCornerLeft(std::int64_t screenWidth, std::int64_t cornerWidth)
{
    return screenWidth - cornerWidth;
}

std::int64_t faultBoxHeightLimit(std::int64_t screenHeight)
{
    constexpr std::int64_t gap = 8;
    return centredStart(screenHeight, kPagePanelHeight) + kStimulusTopOnPage - gap;
}
