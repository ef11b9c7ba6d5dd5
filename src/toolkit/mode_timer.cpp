#include "toolkit/mode_timer.h"

#include "toolkit/guard.h"

#include <stdexcept>
#include <string>

namespace tk {
namespace {
bool g_manual = false;
}

ModeTimer::ModeTimer(int periodMs)
    : periodMs_(periodMs)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(periodMs_);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
}

void ModeTimer::setMode(int mode)
{
    if (mode != Off && mode != Single && mode != Multiple)
        throw std::invalid_argument("timer mode " + std::to_string(mode) + " is not 0, 1 or 2");
    mode_ = mode;
    timer_.stop();
    if (mode_ == Off || g_manual)
        return;
    timer_.setSingleShot(mode_ == Single);
    timer_.start();
}

void ModeTimer::fire()
{
    if (mode_ == Off)
        return;
    if (!g_manual && mode_ == Multiple)
        timer_.start(); // the next period counts from this tick
    tick();
}

void ModeTimer::tick()
{
    if (mode_ == Off)
        return; // stopped after the tick was queued
    if (mode_ == Single) {
        mode_ = Off;
        timer_.stop();
    }
    if (onAction)
        guarded(QStringLiteral("tick of timer %1").arg(name), [this] { onAction(*this); });
}

void ModeTimer::setManualDrive(bool manual)
{
    g_manual = manual;
}

bool ModeTimer::manualDrive()
{
    return g_manual;
}

} // namespace tk
