#pragma once

#include <functional>

namespace tk {

// Reading of a monotonic clock in microseconds (steady_clock). Only
// differences of two readings are meaningful. Tests may put their own
// clock in its place; passing an empty function restores the real one.
double microseconds();
void setMicroClockForTests(std::function<double()> clock);

} // namespace tk
