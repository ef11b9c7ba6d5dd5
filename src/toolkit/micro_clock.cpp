/*
 * Returns a steady_clock reading in microseconds, or the injected test clock's value while one is
 * set. An empty function tests false, so the real clock is read.
 */
#include "toolkit/micro_clock.h"

#include <chrono>

namespace tk {
namespace {
std::function<double()>& injected()
{
    static std::function<double()> clock;
    return clock;
}
} // namespace

double microseconds()
{
    if (auto& clock = injected())
        return clock();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void setMicroClockForTests(std::function<double()> clock)
{
    injected() = std::move(clock);
}

} // namespace tk
