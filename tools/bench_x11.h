#pragma once

// The parts of the timing benchmark that talk to the X server directly:
// a plain Xlib connection (pointer, buttons, keys, pixels), the press
// injector thread and the start-up watch of a real zintra-task process.
// Kept apart from the Qt code, because the Xlib headers define macros
// (None, Bool, Status, ...) that collide with Qt's names; this header
// includes neither.
//
// Every time here is a reading of the program's own clock, tk::microseconds()
// (steady_clock, i.e. CLOCK_MONOTONIC), in microseconds.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// One connection of our own to the X server named by DISPLAY.
class XSession {
public:
    XSession(); // throws std::runtime_error when there is no X server
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    int screenWidth() const;
    int screenHeight() const;
    bool hasXTest() const;
    std::string serverVendor() const; // the server's vendor string and release number

    // Synthetic input through XTest; each call is flushed to the server.
    void movePointer(Point at);
    void button(bool press);
    void click(Point at);                       // move, press, release (button 1)
    void typeText(const std::string& lowercase); // a-z and 0-9 only

    // Pixels of a screen rectangle, each 0xRRGGBB (24-bit visual).
    std::vector<std::uint32_t> grab(const Rect& r);

    void* display() const { return dpy_; } // the Display*, for bench_x11.cpp

private:
    void* dpy_ = nullptr;
    bool xtest_ = false;
};

// One trial handed from the GUI thread to the injector, right after the
// trial was put on the screen.
struct PressJob {
    int pass = 0;
    int block = 0;
    std::int64_t trial = 0; // record index the trial fills
    double time1 = 0;       // App().time1 of the trial
    Point targets[2];       // screen centres of the left and right response label
    double deadline = 0;    // no press at or after this time (end of the block)
};

// What the injector did for one trial.
struct PressRecord {
    int pass = 0;
    int block = 0;
    std::int64_t trial = 0;
    int label = 0;            // 0 left, 1 right
    double time1 = 0;
    double plannedDelay = 0;  // µs after time1
    double pressBefore = 0;   // clock right before the fake press was queued
    double pressAfter = 0;    // clock right after XFlush returned: the press time
    bool pressed = false;     // false: skipped (too close to the block end, or cancelled)
};

// The thread that plays the participant: for every trial it draws a delay
// (uniform 250..900 ms, reproducible from the seed) and a label, moves the
// pointer there at once, sleeps on CLOCK_MONOTONIC until shortly before
// time1 + delay, spins to it and sends a real button press through XTest,
// and the release 30 ms later.
class PressInjector {
public:
    PressInjector(std::uint64_t seed, int minDelayMs, int maxDelayMs);
    ~PressInjector();
    PressInjector(const PressInjector&) = delete;
    PressInjector& operator=(const PressInjector&) = delete;

    void post(const PressJob& job); // GUI thread: a trial is on the screen
    void cancel();                  // GUI thread: the block has ended
    std::vector<PressRecord> records();
    bool realtime() const { return realtime_; }

private:
    void run();
    std::uint64_t nextRandom();

    XSession x_;
    std::uint64_t rng_;
    int minDelayUs_;
    int maxDelayUs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<PressJob> pending_;
    bool cancelled_ = false;
    bool stop_ = false;
    bool realtime_ = false;
    std::vector<PressRecord> records_;
    std::thread thread_;
};

// Start of a real zintra-task process and the watch of its window.
struct Launch {
    pid_t pid = -1;
    double started = 0;   // clock right before fork()
    double mapped = -1;   // µs from `started` to its "Korvath Task" window mapped at screen size
    double drawn = -1;    // µs from `started` to the reference pixels on the screen
    std::string failure;  // empty when the window was seen
};

// Forks and executes `exe` (no arguments) with `workdir` as its working
// directory on the same X server, then waits up to `timeoutMs` for its
// top-level window to be mapped at the screen's size, `width` x `height`
// (substructure events on the root window; inside a window manager's frame
// too), and then for `patch` of the screen to show exactly `reference`
// (polled every millisecond). The process is left running.
Launch launchAndWatch(const std::string& exe, const std::string& workdir, int width, int height, const Rect& patch,
                      const std::vector<std::uint32_t>& reference, double timeoutMs);

} // namespace bench
