#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tk {

// A timer with a fixed period and three modes: 0 off, 1 a single tick one
// period after the mode is set, 2 a tick every period. Setting 1 or 2
// (re)starts the period; setting 0 stops it and no tick follows, also when
// done from inside the timer's own tick.
//
// The ticks come from the kernel's monotonic clock (a timerfd with
// absolute deadlines, on Linux): a repeating timer ticks at exact multiples
// of its period from its start and never drifts, and a tick is not
// rounded to the next millisecond as the event loop's own timers are.
// Elsewhere a Qt::PreciseTimer stands in.
//
// Tests can take the timers off the clock (manual drive) and fire ticks
// themselves; a fired tick behaves exactly like a due one.
class ModeTimer {
public:
    enum Mode { Off = 0, Single = 1, Multiple = 2 };

    explicit ModeTimer(int periodMs);
    ~ModeTimer();
    ModeTimer(const ModeTimer&) = delete;
    ModeTimer& operator=(const ModeTimer&) = delete;

    int period() const { return periodMs_; }
    int mode() const { return mode_; }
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

private:
    void arm();    // the next tick one period from now
    void disarm();
    void due();    // the clock says a tick is due
    void tick();

    int periodMs_;
    int mode_ = Off;
    int fd_ = -1; // the kernel timer, when there is one
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer fallback_;
};

} // namespace tk
