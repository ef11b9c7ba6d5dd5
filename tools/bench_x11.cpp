/*
 * Provides the X11 side of the benchmark. XSession wraps one display connection and gives the
 * screen size, XTEST pointer and key injection, and pixel grabs. PressInjector runs a worker
 * thread that takes each posted job, picks one of two targets and a random delay, and presses the
 * button at time1 plus that delay, recording when the press was sent. Its members pending_,
 * cancelled_, stop_ and records_ are shared with callers under mutex_. launchAndWatch forks the
 * program on a session of its own. It waits for a full-size window with the expected title and can
 * then wait for a reference pixel patch, timing both from the fork.
 */
#include "bench_x11.h"

#include "toolkit/micro_clock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace bench {
namespace {

// Casts the opaque pointer the session keeps back to Display*.
Display* D(void* p)
{
    return static_cast<Display*>(p);
}

// A window can vanish between the event that names it and our look at it;
// Xlib's default reaction to that error is to end the process.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

double now()
{
    return tk::microseconds();
}

// Sleeps until the given reading of the program's clock (CLOCK_MONOTONIC).
void sleepUntil(double us)
{
    timespec ts;
    // For us = 2500000.5, seconds is 2 and tv_nsec is 500000500; rounding can reach exactly 1e9,
    // hence the carry.
    const double seconds = std::floor(us / 1e6);
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((us - seconds * 1e6) * 1000.0);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    // With TIMER_ABSTIME, a retry after a signal keeps the same wake-up time instead of extending
    // it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void sleepMs(double ms)
{
    sleepUntil(now() + ms * 1000.0);
}

// How long before a press the injector stops sleeping and spins.
constexpr double kSpinUs = 3000.0;

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    // Marks the loop as a spin-wait to the CPU; on other architectures the loop spins without it.
    __builtin_ia32_pause();
#endif
}
} // namespace

// ------------------------------------------------------------------ XSession

XSession::XSession()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
    // The handler is process-wide and set before any request can fail.
    XSetErrorHandler(ignoreXErrors);
    int event = 0, error = 0, major = 0, minor = 0;
    // Recorded for hasXTest; the PressInjector constructor refuses to start without it.
    xtest_ = XTestQueryExtension(d, &event, &error, &major, &minor);
    dpy_ = d;
}

XSession::~XSession()
{
    if (dpy_)
        XCloseDisplay(D(dpy_));
}

int XSession::screenWidth() const
{
    return DisplayWidth(D(dpy_), DefaultScreen(D(dpy_)));
}

int XSession::screenHeight() const
{
    return DisplayHeight(D(dpy_), DefaultScreen(D(dpy_)));
}

bool XSession::hasXTest() const
{
    return xtest_;
}

std::string XSession::serverVendor() const
{
    const char* vendor = ServerVendor(D(dpy_));
    return std::string(vendor ? vendor : "unknown vendor") + ", release " + std::to_string(VendorRelease(D(dpy_)));
}

void XSession::movePointer(Point at)
{
    XTestFakeMotionEvent(D(dpy_), -1, at.x, at.y, CurrentTime);
    // The flush sends the event at once instead of leaving it in Xlib's output buffer.
    XFlush(D(dpy_));
}

void XSession::button(bool press)
{
    XTestFakeButtonEvent(D(dpy_), 1, press ? True : False, CurrentTime);
    XFlush(D(dpy_));
}

void XSession::click(Point at)
{
    movePointer(at);
    // The 30 and 40 ms pauses let the program see the move, press and release as separate events.
    sleepMs(30);
    button(true);
    sleepMs(40);
    button(false);
    sleepMs(30);
}

void XSession::typeText(const std::string& text)
{
    for (char c : text) {
        const char name[2] = {c, '\0'};
        // A character whose one-character string is not a keysym name, or that has no keycode on
        // this keyboard, is skipped silently.
        const KeySym sym = XStringToKeysym(name);
        if (sym == NoSymbol)
            continue;
        const KeyCode code = XKeysymToKeycode(D(dpy_), sym);
        if (code == 0)
            continue;
        XTestFakeKeyEvent(D(dpy_), code, True, CurrentTime);
        XFlush(D(dpy_));
        sleepMs(15);
        XTestFakeKeyEvent(D(dpy_), code, False, CurrentTime);
        XFlush(D(dpy_));
        sleepMs(15);
    }
}

std::vector<std::uint32_t> XSession::grab(const Rect& r)
{
    std::vector<std::uint32_t> pixels;
    Display* d = D(dpy_);
    // Reads from the root window, so it sees whatever is on screen there; on failure the result is
    // empty.
    XImage* image = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.w),
                              static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

// ------------------------------------------------------------- PressInjector

PressInjector::PressInjector(std::uint64_t seed, int minDelayMs, int maxDelayMs)
    : rng_(seed ? seed : 1)
    , minDelayUs_(minDelayMs * 1000)
    , maxDelayUs_(maxDelayMs * 1000)
{
    if (!x_.hasXTest())
        throw std::runtime_error("the X server has no XTEST extension");
    // The reservation lets the worker append under the lock with few reallocations.
    records_.reserve(4096);
    thread_ = std::thread([this] { run(); });
    // The injector stands in for a mouse, whose presses the kernel handles
    // at once: it runs at real-time priority where that is allowed, so that
    // the busy processes of the load run delay the program, not the press.
    sched_param param{};
    param.sched_priority = 20;
    // The thread is already running at normal priority; realtime_ reports whether SCHED_FIFO was
    // granted, and failure is not an error.
    realtime_ = pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param) == 0;
}

PressInjector::~PressInjector()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ is set under the lock so the worker's wait predicate cannot miss it.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PressInjector::post(const PressJob& job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A newer job replaces one the worker has not yet taken, and clearing cancelled_ allows a
        // press again.
        pending_ = job;
        cancelled_ = false;
    }
    wake_.notify_one();
}

void PressInjector::cancel()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops a job not yet taken and makes a job asleep before its press skip it; once the worker
    // has checked and started spinning, the press still happens.
    cancelled_ = true;
    pending_.reset();
}

std::vector<PressRecord> PressInjector::records()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can use it while the worker keeps appending.
    return records_;
}

std::uint64_t PressInjector::nextRandom()
{
    // splitmix64: the same sequence on every machine and library.
    std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void PressInjector::run()
{
    Display* d = D(x_.display());
    for (;;) {
        PressJob job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
            if (stop_)
                return;
            job = *pending_;
            pending_.reset();
        }

        PressRecord rec;
        rec.pass = job.pass;
        rec.block = job.block;
        rec.trial = job.trial;
        rec.time1 = job.time1;
        // Bit 32 of one random value picks target 0 or 1.
        rec.label = static_cast<int>((nextRandom() >> 32) & 1u);
        const auto span = static_cast<std::uint64_t>(maxDelayUs_ - minDelayUs_ + 1);
        // The delay is a whole number of microseconds from min to max inclusive: with 200 and 800
        // ms, span is 600001 and the delay runs from 200000 to 800000 µs.
        rec.plannedDelay = minDelayUs_ + static_cast<double>(nextRandom() % span);

        // The pointer goes to the label long before the press, as a hand would.
        x_.movePointer(job.targets[rec.label]);

        const double due = job.time1 + rec.plannedDelay;
        // A press due at or after the deadline is never sent; the record is still kept, with
        // pressed left unset.
        if (due < job.deadline) {
            // A wake-up from sleep can come a millisecond or more late on a
            // virtual machine: sleep to 3 ms before, spin for the rest.
            sleepUntil(due - kSpinUs);
            bool go = true;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Re-checked after the sleep: a cancel, the destructor or a newer job posted
                // meanwhile skips this press.
                go = !cancelled_ && !stop_ && !pending_.has_value();
            }
            if (go) {
                while (now() < due)
                    cpuRelax();
                // The two readings bracket sending and flushing the event, bounding when it left
                // this process.
                rec.pressBefore = now();
                XTestFakeButtonEvent(d, 1, True, CurrentTime);
                XFlush(d);
                rec.pressAfter = now();
                rec.pressed = true;
                sleepMs(30);
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                XFlush(d);
            }
        }
        // Every job taken yields exactly one record, pressed or not.
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(rec);
    }
}

// ------------------------------------------------------------ launchAndWatch

namespace {
std::string windowName(Display* d, Window w)
{
    std::string name;
    char* raw = nullptr;
    // Tries WM_NAME first, then _NET_WM_NAME as UTF8_STRING, reading up to 1024 32-bit units of
    // it.
    if (XFetchName(d, w, &raw) && raw) {
        name = raw;
        XFree(raw);
    }
    if (!name.empty())
        return name;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success
        && data) {
        name.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return name;
}

// -1 when the window carries no _NET_WM_PID.
long windowPid(Display* d, Window w)
{
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
        && data) {
        if (items == 1 && format == 32)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}
} // namespace

Launch launchAndWatch(const std::string& exe, const std::string& workdir, int fullW, int fullH, const Rect& patch,
                      const std::vector<std::uint32_t>& reference, double timeoutMs)
{
    XSession x;
    Display* d = D(x.display());
    const Window root = DefaultRootWindow(d);
    // Root substructure events report top-level maps and configures; XSync makes the selection
    // active before the fork, so an early map of the program's window is not missed.
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    Launch launch;
    launch.started = now();
    const pid_t pid = fork();
    if (pid < 0) {
        launch.failure = "fork failed";
        return launch;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Exit codes 126 and 127 mark a failed chdir or exec; they surface below as the child
        // ending before its window appears.
        if (chdir(workdir.c_str()) != 0)
            _exit(126);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    launch.pid = pid;
    const double limit = launch.started + timeoutMs * 1000.0;

    auto isOurs = [&](Window w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a))
            return false;
        if (a.map_state != IsViewable || a.width != fullW || a.height != fullH)
            return false;
        if (windowName(d, w) != "Korvath Task")
            return false;
        const long owner = windowPid(d, w);
        // A window without _NET_WM_PID is accepted; one owned by another process is rejected.
        return owner == -1 || owner == pid;
    };
    // A window manager that draws frames puts the program's window into a
    // frame of its own: the root window then reports the frame, and the
    // program's window is found among its descendants.
    std::function<bool(Window, int)> holdsOurs = [&](Window w, int depth) {
        if (isOurs(w))
            return true;
        if (depth == 0)
            return false;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = holdsOurs(children[i], depth - 1);
        if (children)
            XFree(children);
        return found;
    };
    // Descendants of a top-level window are searched down to three levels.
    constexpr int kFrameDepth = 3;
    // Top-level windows mapped or configured since the start: a frame can
    // reach its full size before the program's window inside it does, and
    // nothing tells the root window of the latter.
    std::vector<Window> candidates;

    const int fd = ConnectionNumber(d);
    while (launch.mapped < 0) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            const double seen = now();
            Window w = 0;
            if (ev.type == MapNotify)
                w = ev.xmap.window;
            else if (ev.type == ConfigureNotify)
                w = ev.xconfigure.window;
            // Once the window is found, the remaining queued events are still drained but ignored.
            if (!w || launch.mapped >= 0)
                continue;
            if (std::find(candidates.begin(), candidates.end(), w) == candidates.end())
                candidates.push_back(w);
            if (holdsOurs(w, kFrameDepth))
                launch.mapped = seen - launch.started;
        }
        // Every candidate is checked again each round, since the program's window can reach full
        // size without any event on the root.
        for (std::size_t i = 0; launch.mapped < 0 && i < candidates.size(); ++i)
            if (holdsOurs(candidates[i], kFrameDepth))
                launch.mapped = now() - launch.started;
        if (launch.mapped >= 0)
            break;
        int status = 0;
        // Reaps the child if it has exited; pid is set to -1 so the caller does not try to end it.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            launch.pid = -1;
            launch.failure = "zintra-task ended before its window was shown";
            return launch;
        }
        if (now() > limit) {
            launch.failure = "no full-screen \"Korvath Task\" window within the time limit";
            return launch;
        }
        pollfd p{fd, POLLIN, 0};
        // Waits at most 1 ms for X input, so exit, timeout and candidates are checked roughly each
        // millisecond.
        poll(&p, 1, 1);
    }

    if (!reference.empty()) {
        // The pixel wait shares the window wait's time limit; if that limit passes, drawn keeps
        // its default value.
        while (now() < limit) {
            const double before = now();
            const bool same = x.grab(patch) == reference;
            if (same) {
                // The pixels were on the screen at the latest when the grab
                // came back (the grab before, a millisecond earlier, missed them).
                launch.drawn = now() - launch.started;
                break;
            }
            // Grabs at most once per millisecond, counted from the start of the last grab.
            sleepUntil(before + 1000.0);
        }
    }
    return launch;
}

} // namespace bench
