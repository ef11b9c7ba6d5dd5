#pragma once

#include <QTimer>

#include <functional>

namespace tk {

// A timer with a fixed period and three modes: 0 off, 1 a single tick one
// period after the mode is set, 2 a tick every period. Setting 1 or 2
// (re)starts the period; setting 0 stops it and no tick follows, also when
// done from inside the timer's own tick. Ticks use Qt::PreciseTimer, which
// schedules each repeat from the previous due time and so does not drift.
//
// Tests can take the timers off the clock (manual drive) and fire ticks
// themselves; a fired tick behaves exactly like a due one.
class ModeTimer {
public:
    enum Mode { Off = 0, Single = 1, Multiple = 2 };

    explicit ModeTimer(int periodMs);
    ModeTimer(const ModeTimer&) = delete;
    ModeTimer& operator=(const ModeTimer&) = delete;

    int period() const { return periodMs_; }
    int mode() const { return mode_; }
    Qt::TimerType timerType() const { return timer_.timerType(); }
    void setMode(int mode);

    QString name; // for fault reports

    // The tick handler; gets this timer. Runs guarded: an exception is
    // reported, never passed to the event loop.
    std::function<void(ModeTimer&)> onAction;

    // Delivers the tick that is due now (for tests and manual drive): does
    // nothing when the timer is off.
    void fire();

    // Manual drive: while on, no timer in the program runs on the clock.
    static void setManualDrive(bool manual);
    static bool manualDrive();

private:
    void tick();

    int periodMs_;
    int mode_ = Off;
    QTimer timer_;
};

} // namespace tk
