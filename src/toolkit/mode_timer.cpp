/*
 * Implements ModeTimer over a Linux timerfd watched by a QSocketNotifier, or over a precise QTimer
 * where no timerfd can be made. setMode checks the mode, stops any pending tick and rearms unless
 * manual drive is on. Clock ticks arrive through due() and test ticks through fire(). Both end in
 * tick(), which turns a single-shot timer off before running the guarded handler.
 */
#include "toolkit/mode_timer.h"

#include "toolkit/guard.h"

#include <QSocketNotifier>

#include <cstdint>
#include <stdexcept>
#include <string>

#ifdef __linux__
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#endif

namespace tk {
namespace {
bool g_manual = false;
}

ModeTimer::ModeTimer(int periodMs)
    : periodMs_(periodMs)
{
#ifdef __linux__
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // A negative fd_ marks a failed timerfd_create; every method then uses fallback_.
    if (fd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { due(); });
        return;
    }
#endif
    fallback_.setTimerType(Qt::PreciseTimer);
    fallback_.setInterval(periodMs_);
    QObject::connect(&fallback_, &QTimer::timeout, &fallback_, [this] { due(); });
}

ModeTimer::~ModeTimer()
{
    // The notifier is destroyed before the descriptor is closed, so it never watches a closed
    // descriptor.
    notifier_.reset();
#ifdef __linux__
    if (fd_ >= 0)
        ::close(fd_);
#endif
}

void ModeTimer::setMode(int mode)
{
    if (mode != Off && mode != Single && mode != Multiple)
        throw std::invalid_argument("timer mode " + std::to_string(mode) + " is not 0, 1 or 2");
    mode_ = mode;
    disarm();
    if (mode_ != Off && !g_manual)
        arm();
}

void ModeTimer::arm()
{
#ifdef __linux__
    if (fd_ >= 0) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The arithmetic is 64-bit. A 1000 ms period gives 1,000,000,000 ns; at now = 5 s
        // 900,000,000 ns the deadline is 6,900,000,000 ns, split into tv_sec 6 and tv_nsec
        // 900,000,000.
        const std::int64_t periodNs = std::int64_t(periodMs_) * 1'000'000;
        const std::int64_t dueNs = std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec + periodNs;
        itimerspec deadline{};
        deadline.it_value.tv_sec = static_cast<time_t>(dueNs / 1'000'000'000);
        deadline.it_value.tv_nsec = static_cast<long>(dueNs % 1'000'000'000);
        if (mode_ == Multiple) {
            deadline.it_interval.tv_sec = static_cast<time_t>(periodNs / 1'000'000'000);
            deadline.it_interval.tv_nsec = static_cast<long>(periodNs % 1'000'000'000);
        }
        if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &deadline, nullptr) != 0)
            throw std::runtime_error("the system refused to start a timer");
        return;
    }
#endif
    fallback_.setSingleShot(mode_ == Single);
    fallback_.start();
}

void ModeTimer::disarm()
{
#ifdef __linux__
    if (fd_ >= 0) {
        // Setting a zero time stops the timer and drops any tick not yet read.
        const itimerspec stop{};
        ::timerfd_settime(fd_, 0, &stop, nullptr);
        return;
    }
#endif
    fallback_.stop();
}

void ModeTimer::due()
{
#ifdef __linux__
    if (fd_ >= 0) {
        std::uint64_t expirations = 0;
        // With TFD_NONBLOCK, the read fails instead of blocking once disarm has dropped the count.
        // Several missed expirations still give only one tick.
        if (::read(fd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
            return; // nothing due after all (stopped or restarted meanwhile)
    }
#endif
    tick();
}

void ModeTimer::fire()
{
    if (mode_ == Off)
        return;
    // Under manual drive fire() never arms, so the clock stays out of play.
    if (!g_manual && mode_ == Multiple)
        arm(); // the next period counts from this tick
    tick();
}

void ModeTimer::tick()
{
    if (mode_ == Off)
        return; // stopped after the tick fell due
    // A single-shot timer is off before the handler runs, so the handler can restart it with
    // setMode.
    if (mode_ == Single) {
        mode_ = Off;
        disarm();
    }
    if (onAction)
        guarded(QStringLiteral("tick of timer %1").arg(name), [this] { onAction(*this); });
}

void ModeTimer::setManualDrive(bool manual)
{
    g_manual = manual;
}

} // namespace tk
