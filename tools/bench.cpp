// The timing benchmark (make bench; see docs/performance.md).
//
// It runs the real main window of the program on an X server (xcb, not the
// offscreen platform) with its timers on the clock, logs in, and plays whole
// blocks: for every trial a second thread sends a real mouse press through
// XTest onto one of the two response labels at a known delay after the
// trial's time1. It then compares the reaction time the program recorded
// with the true delay, measures the feedback period and the block lengths,
// repeats all of it with every core kept busy, and finally starts the real
// zintra-task executable to time its way to the login page and to take its
// peak memory over a block.
//
// What the benchmark adds to the program's GUI thread are wrappers around
// the onAction of the three timers of the task page (one clock reading on
// entry, the rest after the program's handler has returned) and around the
// onMouseDown of the two live response labels (all of it after the
// program's handler). Between an X press and the program's scoring step
// nothing of ours runs on that thread, unless --probe asks for it.

#include "app/korvath_zintra.h"
#include "app/main_window.h"
#include "app/screen_layout.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "toolkit/micro_clock.h"
#include "toolkit/mode_timer.h"

#include "bench_system.h"
#include "bench_x11.h"

#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ------------------------------------------------------------------ options

struct Options {
    int blocks = 6;              // blocks per pass (6: the whole run)
    bool idle = true;            // the pass with nothing else running
    bool load = true;            // the pass with one busy process per core
    int loadProcesses = 0;       // 0: one per usable core
    int startupRuns = 7;         // starts of the real executable (0: none)
    bool memoryRun = true;       // the real executable through one block
    // Seeds the press injector and the memory run's pause and label generator.
    std::uint64_t seed = 20240611;
    std::string out = "docs/bench";
    std::string exe;             // the real zintra-task (default: beside this program)
    bool keep = false;           // keep the temporary working folder
    bool strict = false;         // exit 1 when a target is missed
    bool probe = false;          // time each press inside Qt too (changes what is measured)
};

void usage()
{
    // The two %d fields take kDesignWidth and kDesignHeight, the smallest screen that main
    // accepts.
    std::printf(
        "usage: zintra-bench [options]\n"
        "  --blocks N          blocks per pass, 1..6 (default 6: the whole run)\n"
        "  --idle-only         no run under load\n"
        "  --load-only         only the run under load\n"
        "  --load-procs N      busy processes of the load run (default: one per core)\n"
        "  --startup-runs N    starts of the real executable to time (default 7, 0: none)\n"
        "  --no-memory-run     do not take the real executable through a block\n"
        "  --seed N            seed of the delays and labels (default 20240611)\n"
        "  --out DIR           folder of the result CSVs (default docs/bench)\n"
        "  --exe PATH          the zintra-task executable (default: beside zintra-bench)\n"
        "  --keep              keep the temporary working folder\n"
        "  --strict            exit with 1 when a figure misses its target\n"
        "  --probe             also timestamp each press where the GUI thread takes the X event\n"
        "                      and where Qt delivers the mouse event (for finding where time\n"
        "                      goes; adds a few microseconds of its own to every press)\n"
        "Runs on the X server named by DISPLAY (tools/run-bench.sh starts Xvfb when there is\n"
        "none), whose first screen must show at least %d x %d pixels. Nothing else may draw on\n"
        "that screen or use its pointer while it runs.\n",
        kDesignWidth, kDesignHeight);
}

bool parseOptions(int argc, char** argv, Options& o)
{
    // Arguments are read left to right, and a later option overrides an earlier one. Numbers go
    // through atoi and strtoull, so a non-number reads as 0; for --blocks the range check then
    // refuses it.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so a value is never read as an option. A
        // missing value ends the process with status 2.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zintra-bench: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--blocks")
            o.blocks = std::atoi(value("--blocks"));
        else if (a == "--idle-only")
            o.load = false;
        else if (a == "--load-only")
            o.idle = false;
        else if (a == "--load-procs")
            o.loadProcesses = std::atoi(value("--load-procs"));
        else if (a == "--startup-runs")
            o.startupRuns = std::atoi(value("--startup-runs"));
        else if (a == "--no-memory-run")
            o.memoryRun = false;
        else if (a == "--seed")
            o.seed = std::strtoull(value("--seed"), nullptr, 10);
        else if (a == "--out")
            o.out = value("--out");
        else if (a == "--exe")
            o.exe = value("--exe");
        else if (a == "--keep")
            o.keep = true;
        else if (a == "--strict")
            o.strict = true;
        else if (a == "--probe")
            o.probe = true;
        else if (a == "-h" || a == "--help") {
            usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "zintra-bench: unknown option %s\n", a.c_str());
            usage();
            return false;
        }
    }
    if (o.blocks < 1 || o.blocks > 6) {
        std::fprintf(stderr, "zintra-bench: --blocks must be 1..6\n");
        return false;
    }
    // --idle-only clears load and --load-only clears idle, so both together leave no pass to run.
    if (!o.idle && !o.load) {
        std::fprintf(stderr, "zintra-bench: --idle-only and --load-only exclude each other\n");
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ records

const char* const kPassNames[] = {"idle", "load"};

// Longest call sending a press (XTestFakeButtonEvent + XFlush) for which
// the trial counts in the reaction-time error.
constexpr double kPressCertainUs = 500.0;

struct TrialShown {      // a trial put on the screen
    int pass = 0;
    int block = 0;
    std::int64_t trial = 0;
    // Both in µs on the same clock, so time1 - entry is how long the handler took to put the trial
    // up.
    double entry = 0;    // entry into the timer handler that showed it
    double time1 = 0;    // App().time1
};

struct TrialScored {     // a press the program scored
    int pass = 0;
    int block = 0;
    std::int64_t trial = 0;
    // Index of the label pressed, 0 or 1; trials.csv writes it as L or R.
    int label = 0;
    int correct = 0;
    double time1 = 0;
    double time2 = 0;    // µs, App().time2
    double recorded = 0; // ms, data_trial_rt of the record (= App().time3)
    // µs when the wrapped onMouseDown returned; the feedback period is measured from here.
    double returned = 0; // the press handler has returned
    double xEvent = NAN; // --probe: the GUI thread took the X button event
    double qtEvent = NAN; // --probe: Qt delivered the mouse press to the window
    double handler = NAN; // --probe: the label's onMouseDown was called
};

struct ClockTick {       // a tick of the block clock
    int pass = 0;
    int block = 0;
    int tick = 0;        // 1 .. seconds
    double entry = 0;
};

// --probe: timestamps of a press on its way through Qt. The native filter
// sees the X event when the GUI thread takes it from the xcb queue; the
// application's event filter sees the QMouseEvent first when it is sent to
// the window.
class PressProbe : public QObject, public QAbstractNativeEventFilter {
public:
    double xEvent = NAN;
    double qtEvent = NAN;
    double handler = NAN; // the label's mouse-down handler is called

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // Only xcb events are examined; every event is passed on, since each branch returns false.
        if (type != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        // Masking off the top bit of response_type leaves the event code; X Input 2 presses arrive
        // as generic events that carry their own type.
        const int kind = ev->response_type & 0x7f;
        const bool press = kind == XCB_BUTTON_PRESS
            || (kind == XCB_GE_GENERIC
                && reinterpret_cast<const xcb_ge_generic_event_t*>(ev)->event_type == kXiButtonPress);
        // Only the first press after reset is stamped.
        if (press && std::isnan(xEvent))
            xEvent = tk::microseconds();
        return false;
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        // Installed on the application, so it sees the press before the target widget does; first
        // press only.
        if (e->type() == QEvent::MouseButtonPress && std::isnan(qtEvent))
            qtEvent = tk::microseconds();
        return false;
    }

    void reset()
    {
        // Called as each trial is shown, so the stamps belong to that trial's press.
        xEvent = NAN;
        qtEvent = NAN;
        handler = NAN;
    }

private:
    static constexpr int kXiButtonPress = 4; // XI_ButtonPress of the X Input extension 2
};

struct BlockRun {
    int pass = 0;
    int block = 0;
    std::string task;
    bool practice = false;
    // taskcountdown when the block started.
    int seconds = 0;
    double start = -1;   // entry into the third countdown tick
    double end = -1;     // entry into the last block-clock tick
    // The trial counter after the last scored press, which is the number of scored trials.
    std::int64_t scored = 0;
};

struct Positions {       // screen places of controls, for driving the real executable
    bench::Point field, ok, instructionsButton, startButton, responses[2];
    bench::Rect loginButtons;
    int windowWidth = 0, windowHeight = 0; // the program's full-screen window
    // Set once the response labels have been placed; the memory run needs it.
    bool complete = false;
};

bench::Point centreOf(const QWidget& w)
{
    // Global screen coordinates of the widget's centre, where the X clicks land.
    const QPoint c = w.mapToGlobal(w.rect().center());
    return {c.x(), c.y()};
}

bench::Rect rectOf(const QWidget& a, const QWidget& b)
{
    // The smallest screen rectangle holding both widgets; its pixels identify a drawn login page.
    const QRect r = QRect(a.mapToGlobal(QPoint(0, 0)), a.size()).united(QRect(b.mapToGlobal(QPoint(0, 0)), b.size()));
    return {r.x(), r.y(), r.width(), r.height()};
}

std::string taskName(const QString& code)
{
    if (code == taskcode::stroop)
        return "STROOP";
    if (code == taskcode::flanker)
        return "FLANKER";
    if (code == taskcode::simon)
        return "SIMON";
    // An unknown code comes back unchanged.
    return code.toStdString();
}

// ------------------------------------------------------------------- driver

// Plays the passes on the GUI thread. Everything here runs from the event
// loop: from the wrappers (after the program's handler) or from single-shot
// timers between blocks.
class Driver {
public:
    Driver(const Options& o, bench::PressInjector& injector, bench::XSession& x, PressProbe* probe)
        : o_(o)
        , injector_(injector)
        , x_(x)
        , probe_(probe)
    {
        // passes_ holds 0 for idle and 1 for load, in that order; pass() maps passIndex_ to one of
        // them.
        if (o.idle)
            passes_.push_back(0);
        if (o.load)
            passes_.push_back(1);
        // Reserving ahead keeps reallocation out of the handlers for up to that many entries.
        shown_.reserve(4096);
        scored_.reserve(4096);
        ticks_.reserve(2048);
        watchdog_.setSingleShot(true);
        // The watchdog is restarted with each pass, and its timeout fails the whole run.
        QObject::connect(&watchdog_, &QTimer::timeout, [this] { fail("a pass did not finish in time"); });
    }

    void begin() { startPass(); }

    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }
    const std::vector<TrialShown>& shown() const { return shown_; }
    const std::vector<TrialScored>& scored() const { return scored_; }
    const std::vector<BlockRun>& blocks() const { return blocks_; }
    const std::vector<ClockTick>& ticks() const { return ticks_; }
    const Positions& positions() const { return pos_; }
    const std::vector<std::uint32_t>& loginReference() const { return reference_; }
    long benchPeakKb() const { return benchPeakKb_; }
    int loadUsed() const { return loadUsed_; }

private:
    int pass() const { return passes_[static_cast<std::size_t>(passIndex_)]; }

    void fail(const std::string& why)
    {
        // Stops injection and load before leaving the event loop with 1; main then prints
        // failure_.
        failed_ = true;
        failure_ = why;
        injector_.cancel();
        bench::stopLoad();
        QCoreApplication::exit(1);
    }

    void startPass()
    {
        // Each pass starts from a new window instance, so the wrappers go onto that instance's
        // timers and labels.
        if (start::exists())
            start::discardInstance();
        blockIndex_ = 0;
        start& w = start::instance(); // the real window: opened, full screen, login page
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return fail("the platform is not xcb");
        installWrappers(w);
        x_.movePointer({0, x_.screenHeight() - 1}); // out of the way of every control
        if (pass() == 1) {
            loadUsed_ = o_.loadProcesses > 0 ? o_.loadProcesses : bench::usableCores();
            bench::startLoad(loadUsed_);
        }
        // Watchdog budget: 5 s, plus for each block 30 s at even indices or 90 s at odd ones and 5
        // s more, all times 1.5. Six blocks give 395 s, or 592.5 s.
        double expected = 5.0;
        for (int b = 0; b < o_.blocks; ++b)
            expected += (b % 2 == 0 ? 30 : 90) + 3 + 2;
        watchdog_.start(static_cast<int>(expected * 1000 * 1.5));
        std::printf("pass \"%s\": %d block(s)%s\n", kPassNames[pass()], o_.blocks,
                    pass() == 1 ? (" with " + std::to_string(loadUsed_) + " busy processes").c_str() : "");
        std::fflush(stdout);
        // Login waits 1.2 s for the window to come up.
        QTimer::singleShot(1200, qApp, [this] { login(); });
    }

    void login()
    {
        start& w = start::instance();
        login_container& page = w.login_container1();
        // Only the first login records the positions and grabs the reference pixels. Every login
        // uses the code benchidle or benchload, which checkDataFiles reads back from file names.
        if (reference_.empty()) {
            // The login page as the program draws it: the start-up watch
            // waits for these pixels from the real executable.
            pos_.field = centreOf(page.textfield2());
            pos_.ok = centreOf(page.button1());
            pos_.loginButtons = rectOf(page.button2(), page.button1());
            pos_.windowWidth = w.width();
            pos_.windowHeight = w.height();
            reference_ = x_.grab(pos_.loginButtons);
        }
        page.textfield2().setText(QStringLiteral("bench%1").arg(QLatin1String(kPassNames[pass()])));
        page.button1().click();
        // 400 ms for the instructions page to come.
        QTimer::singleShot(400, qApp, [this] { startBlock(); });
    }

    void startBlock()
    {
        start& w = start::instance();
        // Each page change is checked before the next click; the positions taken here are reused
        // to drive the real executable.
        if (w.PagePanel1().currentIndex() != start::InstructionsPage)
            return fail("the instructions page did not come");
        pos_.instructionsButton = centreOf(w.instruc().Button1());
        w.instruc().Button1().click();
        QTimer::singleShot(300, qApp, [this] {
            start& w = start::instance();
            if (w.PagePanel1().currentIndex() != start::TaskPage)
                return fail("the task page did not come");
            pos_.startButton = centreOf(w.task_disp1().Button2());
            w.task_disp1().Button2().click(); // 3-2-1, then the block
        });
    }

    void endPass()
    {
        watchdog_.stop();
        if (pass() == 1)
            bench::stopLoad();
        // The benchmark's own peak memory, taken after each pass; the highest is kept.
        const long peak = bench::vmHwmKb(0);
        benchPeakKb_ = std::max(benchPeakKb_, peak);
        ++passIndex_;
        // Either the next pass after 1 s, or exit with 0 after the last.
        if (passIndex_ < static_cast<int>(passes_.size()))
            QTimer::singleShot(1000, qApp, [this] { startPass(); });
        else
            QCoreApplication::exit(0);
    }

    void installWrappers(start& w)
    {
        task_disp& page = w.task_disp1();
        auto wrapTimer = [this](tk::ModeTimer& timer, void (Driver::*after)(double)) {
            // The original handler is captured by value, so the wrapper keeps calling it after
            // onAction has been replaced.
            auto original = timer.onAction;
            timer.onAction = [this, original, after](tk::ModeTimer& t) {
                const double entry = tk::microseconds();
                original(t);
                (this->*after)(entry);
            };
        };
        wrapTimer(page.countd_tmr(), &Driver::afterCountdownTick);
        wrapTimer(page.fb_tmr(), &Driver::afterFeedbackTick);
        wrapTimer(page.task_countdown(), &Driver::afterClockTick);
        for (int i : {0, 1}) {
            tk::Label& label = page.stim_disp1().resp_but(i);
            auto original = label.onMouseDown;
            label.onMouseDown = [this, original](tk::Label& l, int x, int y) {
                // With --probe, this stamp is the only work done before the program's handler.
                if (probe_ && std::isnan(probe_->handler))
                    probe_->handler = tk::microseconds();
                const bool result = original(l, x, y);
                afterPress(l);
                return result;
            };
        }
    }

    // The third countdown tick starts the block and shows its first trial.
    void afterCountdownTick(double entry)
    {
        start& w = start::instance();
        // Every countdown tick passes here; only the tick that leaves countdown at 0 on a task
        // block, while no block runs, starts one. The labels' positions are taken now, with the
        // trial on screen.
        if (running_ || w.countdown != 0 || !w.is_task_block)
            return;
        running_ = true;
        BlockRun b;
        b.pass = pass();
        b.block = blockIndex_;
        b.task = taskName(w.test_type);
        b.practice = w.is_prac;
        b.seconds = static_cast<int>(w.taskcountdown);
        b.start = entry;
        blocks_.push_back(b);
        pos_.responses[0] = centreOf(w.task_disp1().stim_disp1().resp_but(0));
        pos_.responses[1] = centreOf(w.task_disp1().stim_disp1().resp_but(1));
        pos_.complete = true;
        trialShown(entry);
    }

    // The end of a feedback period shows the next trial.
    void afterFeedbackTick(double entry)
    {
        // Feedback ticks outside a block are ignored.
        if (running_)
            trialShown(entry);
    }

    void trialShown(double entry)
    {
        // Records the trial and posts a press job to the injector. The job carries time1, both
        // label positions and a deadline, and the injector records which delay and label it used.
        start& w = start::instance();
        TrialShown s;
        s.pass = pass();
        s.block = blockIndex_;
        s.trial = w.trial;
        s.entry = entry;
        s.time1 = App().time1;
        shown_.push_back(s);
        currentTrial_ = w.trial;
        if (probe_)
            probe_->reset();

        bench::PressJob job;
        job.pass = s.pass;
        job.block = s.block;
        job.trial = s.trial;
        job.time1 = s.time1;
        job.targets[0] = pos_.responses[0];
        job.targets[1] = pos_.responses[1];
        // A press must be scored well before the block clock runs out.
        job.deadline = blocks_.back().start + blocks_.back().seconds * 1e6 - 150000.0;
        injector_.post(job);
    }

    void afterPress(tk::Label& label)
    {
        const double returned = tk::microseconds();
        // Presses outside a block leave no record.
        if (!running_)
            return;
        start& w = start::instance();
        // A press counts as scored only if the trial counter rose by exactly one since the trial
        // was shown; the record index is the trial just finished.
        if (w.trial != currentTrial_ + 1)
            return; // not scored
        const std::int64_t record = w.trial - 1;
        TrialScored s;
        s.pass = pass();
        s.block = blockIndex_;
        s.trial = record;
        s.label = static_cast<int>(label.index());
        s.correct = static_cast<int>(w.data_trial_acc[record]);
        s.time1 = App().time1;
        s.time2 = App().time2;
        s.recorded = w.data_trial_rt[record];
        s.returned = returned;
        if (probe_) {
            s.xEvent = probe_->xEvent;
            s.qtEvent = probe_->qtEvent;
            s.handler = probe_->handler;
        }
        scored_.push_back(s);
        blocks_.back().scored = w.trial;
    }

    // The last tick of the block clock ends the block.
    void afterClockTick(double entry)
    {
        start& w = start::instance();
        if (!running_)
            return;
        // The tick number is seconds minus what remains, so the first tick of a 30 s block is 1.
        ticks_.push_back({pass(), blockIndex_, blocks_.back().seconds - static_cast<int>(w.taskcountdown), entry});
        // Only the tick that brings taskcountdown to 0 ends the block: it cancels pending presses
        // and prints the block.
        if (w.taskcountdown != 0)
            return;
        injector_.cancel();
        running_ = false;
        blocks_.back().end = entry;
        const BlockRun& b = blocks_.back();
        // The printed length is the drift: measured ms minus the nominal seconds in ms.
        std::printf("  block %d %s%s: %lld trials scored, length %.3f ms over %d s\n", b.block + 1,
                    b.practice ? "practice " : "", b.task.c_str(), static_cast<long long>(b.scored),
                    (b.end - b.start) / 1000.0 - b.seconds * 1000.0, b.seconds);
        std::fflush(stdout);
        ++blockIndex_;
        // The next block starts after 600 ms, or the pass ends after 500 ms.
        if (blockIndex_ >= o_.blocks)
            QTimer::singleShot(500, qApp, [this] { endPass(); });
        else
            QTimer::singleShot(600, qApp, [this] { startBlock(); });
    }

    const Options& o_;
    bench::PressInjector& injector_;
    bench::XSession& x_;
    PressProbe* probe_;
    std::vector<int> passes_;
    int passIndex_ = 0;
    int blockIndex_ = 0;
    bool running_ = false;
    // -1 before any trial has been shown.
    std::int64_t currentTrial_ = -1;
    std::vector<TrialShown> shown_;
    std::vector<TrialScored> scored_;
    std::vector<BlockRun> blocks_;
    std::vector<ClockTick> ticks_;
    Positions pos_;
    // Login-page pixels, empty until the first login grabs them.
    std::vector<std::uint32_t> reference_;
    // -1 until a pass has ended.
    long benchPeakKb_ = -1;
    int loadUsed_ = 0;
    QTimer watchdog_;
    bool failed_ = false;
    std::string failure_;
};

// ---------------------------------------------------------------- statistics

struct Stats {
    std::size_t n = 0;
    // Every figure stays NaN when there are no values.
    double min = NAN, median = NAN, p95 = NAN, p99 = NAN, max = NAN, mean = NAN;
};

double nearestRank(const std::vector<double>& sorted, double p)
{
    const auto n = sorted.size();
    // Nearest rank: ceil(p/100 · n), clamped to 1..n. With 10 values both p95 and p99 give rank
    // 10, the largest. The vector must be sorted and not empty.
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(n)));
    rank = std::clamp<std::size_t>(rank, 1, n);
    return sorted[rank - 1];
}

Stats statsOf(std::vector<double> v)
{
    Stats s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
    s.p95 = nearestRank(v, 95);
    s.p99 = nearestRank(v, 99);
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / static_cast<double>(v.size());
    return s;
}

// ------------------------------------------------------------------ figures

enum class Verdict { Info, Pass, Miss };

struct Figure {
    std::string section;
    std::string name;
    std::size_t n = 0;
    double value = NAN;
    std::string unit;
    std::string target; // empty: no target
    Verdict verdict = Verdict::Info;
};

const char* verdictText(Verdict v)
{
    // Info prints as an empty status.
    switch (v) {
    case Verdict::Pass: return "PASS";
    case Verdict::Miss: return "MISS";
    case Verdict::Info: break;
    }
    return "";
}

Figure judged(std::string section, std::string name, std::size_t n, double value, const char* unit, double limit,
              bool absolute = false)
{
    Figure f{std::move(section), std::move(name), n, value, unit, "", Verdict::Info};
    char buf[64];
    // The target text reads "<= limit unit", or "|x| <= limit unit" when absolute.
    std::snprintf(buf, sizeof buf, "%s%g %s", absolute ? "|x| <= " : "<= ", limit, unit);
    f.target = buf;
    const double v = absolute ? std::fabs(value) : value;
    // With absolute the size is compared, so a drift of -3 ms passes a 5 ms limit; a NaN value,
    // from an empty set, is a miss.
    f.verdict = (!std::isnan(value) && v <= limit) ? Verdict::Pass : Verdict::Miss;
    return f;
}

Figure info(std::string section, std::string name, std::size_t n, double value, const char* unit)
{
    return Figure{std::move(section), std::move(name), n, value, unit, "", Verdict::Info};
}

std::string csvText(const std::string& s)
{
    // Quotes a field holding a comma, quote or newline and doubles each inner quote: a"b becomes
    // "a""b".
    if (s.find_first_of(",\"\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

// ------------------------------------------------------------ data files

// Compares the block files the program wrote with what it recorded in
// memory: one row per scored trial, RESP_RT equal to data_trial_rt.
struct FileCheck {
    int files = 0;
    long rows = 0;
    long equal = 0;
    long missingRows = 0;
    long unexpectedRows = 0;
};

FileCheck checkDataFiles(const QString& folder, const std::vector<TrialScored>& scored)
{
    // Maps the file-name prefix to the block index in run order.
    static const std::map<QString, int> kBlockOf = {
        {QStringLiteral("PRACTICE-STROOP"), 0}, {QStringLiteral("STROOP"), 1},
        {QStringLiteral("PRACTICE-FLANKER"), 2}, {QStringLiteral("FLANKER"), 3},
        {QStringLiteral("PRACTICE-SIMON"), 4}, {QStringLiteral("SIMON"), 5}};
    // Scored trials keyed by pass, block and 0-based trial, each with the RT recorded in memory.
    std::map<std::tuple<int, int, std::int64_t>, double> expected;
    for (const auto& s : scored)
        expected[{s.pass, s.block, s.trial}] = s.recorded;

    FileCheck check;
    std::map<std::tuple<int, int, std::int64_t>, bool> seen;
    QDirIterator it(folder, {QStringLiteral("*.csv")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        // The pass comes from the -benchidle- or -benchload- mark in the file name; other files,
        // such as those of the real executable, are skipped.
        int pass = -1;
        for (int p : {0, 1})
            if (name.contains(QStringLiteral("-bench%1-").arg(QLatin1String(kPassNames[p]))))
                pass = p;
        // The part before the first "-bench": for example PRACTICE-STROOP-benchidle-… gives
        // PRACTICE-STROOP.
        const QString prefix = name.section(QStringLiteral("-bench"), 0, 0);
        if (pass < 0 || !kBlockOf.count(prefix))
            continue;
        const int block = kBlockOf.at(prefix);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++check.files;
        const QList<QByteArray> lines = f.readAll().split('\n');
        if (lines.isEmpty())
            continue;
        const QList<QByteArray> header = lines.front().split(',');
        // Columns are found by header name, so a file without TRIAL or RESP_RT contributes no
        // rows.
        const int trialCol = static_cast<int>(header.indexOf("TRIAL"));
        const int rtCol = static_cast<int>(header.indexOf("RESP_RT"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // The empty piece after a trailing newline is skipped.
            if (lines[i].isEmpty())
                continue;
            const QList<QByteArray> cells = lines[i].split(',');
            if (trialCol < 0 || rtCol < 0 || cells.size() <= std::max(trialCol, rtCol))
                continue;
            ++check.rows;
            // TRIAL is 1-based in the file and 0-based in the records.
            const std::int64_t trial = cells[trialCol].toLongLong() - 1;
            const double rt = std::strtod(cells[rtCol].constData(), nullptr);
            const auto key = std::make_tuple(pass, block, trial);
            const auto e = expected.find(key);
            if (e == expected.end()) {
                ++check.unexpectedRows;
                continue;
            }
            seen[key] = true;
            // Exact equality: the file's text must parse back to the very double that was
            // recorded.
            if (e->second == rt)
                ++check.equal;
        }
    }
    // Scored trials that no file row matched count as missing.
    for (const auto& [key, value] : expected) {
        (void)value;
        if (!seen.count(key))
            ++check.missingRows;
    }
    return check;
}

// ------------------------------------------------------------- the real executable

std::string fmt(double v, int decimals = 3)
{
    // NaN prints as an empty CSV field.
    if (std::isnan(v))
        return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}


struct StartupRun {
    int run = 0;
    // Negative when the moment was not seen.
    double mapped = -1; // ms
    double drawn = -1;  // ms
    long loginPeakKb = -1;
    std::string failure;
};

struct MemoryRun {
    bool done = false;
    std::string failure;
    long loginPeakKb = -1; // VmHWM at the login page
    long blockPeakKb = -1; // VmHWM after a whole block
    long rssKb = -1;
    long rows = 0;         // rows of the block file it wrote
    int presses = 0;
};

void sleepMs(double ms)
{
    // Splits ms into seconds and nanoseconds. When a signal interrupts nanosleep, it writes the
    // time left into ts, so the loop sleeps out the rest.
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

long countRows(const QString& folder, const QString& pattern)
{
    long rows = 0;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            rows += std::max<long>(0, static_cast<long>(f.readAll().count('\n')) - 1);
    }
    return rows;
}

std::vector<StartupRun> timeStartups(const Options& o, const Positions& pos, const std::vector<std::uint32_t>& ref,
                                     const std::string& dir, bench::XSession& x)
{
    std::vector<StartupRun> runs;
    for (int i = 0; i < o.startupRuns; ++i) {
        // Each run parks the pointer at the bottom left, waits 300 ms and starts the executable in
        // dir. The launch watches for a window of the recorded size whose login buttons match the
        // reference pixels.
        x.movePointer({0, x.screenHeight() - 1});
        sleepMs(300);
        const bench::Launch l
            = bench::launchAndWatch(o.exe, dir, pos.windowWidth, pos.windowHeight, pos.loginButtons, ref, 10000);
        bench::trackChild(l.pid);
        StartupRun r;
        r.run = i + 1;
        // The launch times are µs and are kept as ms.
        r.mapped = l.mapped / 1000.0;
        r.drawn = l.drawn / 1000.0;
        r.failure = l.failure;
        // A pid of 0 or less means nothing started, so no memory is read.
        if (l.pid > 0) {
            sleepMs(200);
            r.loginPeakKb = bench::vmHwmKb(l.pid);
        }
        bench::endChild(l.pid);
        std::printf("  start %d: window mapped after %s ms, login page drawn after %s ms%s%s\n", r.run,
                    r.mapped >= 0 ? fmt(r.mapped, 1).c_str() : "?", r.drawn >= 0 ? fmt(r.drawn, 1).c_str() : "?",
                    r.failure.empty() ? "" : ": ", r.failure.c_str());
        std::fflush(stdout);
        runs.push_back(r);
    }
    return runs;
}

MemoryRun memoryThroughBlock(const Options& o, const Positions& pos, const std::vector<std::uint32_t>& ref,
                             const std::string& dir, bench::XSession& x)
{
    MemoryRun m;
    x.movePointer({0, x.screenHeight() - 1});
    sleepMs(300);
    const bench::Launch l
        = bench::launchAndWatch(o.exe, dir, pos.windowWidth, pos.windowHeight, pos.loginButtons, ref, 10000);
    bench::trackChild(l.pid);
    // A failed or missing launch ends here with done left false.
    if (!l.failure.empty() || l.pid <= 0) {
        m.failure = l.failure;
        bench::endChild(l.pid);
        return m;
    }
    sleepMs(300);
    m.loginPeakKb = bench::vmHwmKb(l.pid);

    // Login, instructions, start: the same places as in the window above.
    x.click(pos.field);
    x.typeText("benchmem");
    x.click(pos.ok);
    sleepMs(500);
    x.click(pos.instructionsButton);
    sleepMs(400);
    x.click(pos.startButton);
    const double started = tk::microseconds() / 1000.0; // ms; the block starts 3 s later
    // Pauses of 500 to 899 ms come from a 64-bit linear congruential generator seeded by --seed;
    // bits from 33 up give the pause and bit 20 picks the label.
    std::uint64_t r = o.seed;
    while (tk::microseconds() / 1000.0 < started + 3000 + 29300) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        sleepMs(500 + static_cast<double>((r >> 33) % 400));
        // No press in the block's first 200 ms, and none from 700 ms before its 30 s end, so every
        // press lands inside the block.
        if (tk::microseconds() / 1000.0 < started + 3200)
            continue;
        if (tk::microseconds() / 1000.0 >= started + 3000 + 29300)
            break;
        x.click(pos.responses[(r >> 20) & 1u]);
        ++m.presses;
    }
    // Waits until 1.5 s past the block's nominal end, then reads peak and current memory.
    const double waitFor = started + 3000 + 30000 + 1500 - tk::microseconds() / 1000.0;
    if (waitFor > 0)
        sleepMs(waitFor);
    m.blockPeakKb = bench::vmHwmKb(l.pid);
    m.rssKb = bench::vmRssKb(l.pid);
    bench::endChild(l.pid);
    // Only the Stroop practice file of participant benchmem counts; any row in it marks the run
    // done.
    m.rows = countRows(QString::fromStdString(dir), QStringLiteral("PRACTICE-STROOP-benchmem-*.csv"));
    m.done = m.rows > 0;
    if (!m.done)
        m.failure = "the block file of the driven run is missing or empty";
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parseOptions(argc, argv, o))
        return 2;
    bench::installCleanupHandlers();

    // Without --exe, the executable is taken from beside this program: /proc/self/exe gives the
    // real path, and argv[0]'s folder is used when readlink fails.
    if (o.exe.empty()) {
        char buf[4096];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::string dir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath().toStdString();
        if (n > 0) {
            // readlink does not end the string, and the size - 1 passed to it leaves room for the
            // terminator.
            buf[n] = '\0';
            dir = QFileInfo(QString::fromLocal8Bit(buf)).absolutePath().toStdString();
        }
        o.exe = dir + "/zintra-task";
    }
    // Made absolute because the process changes directory below.
    o.exe = QFileInfo(QString::fromStdString(o.exe)).absoluteFilePath().toStdString();
    const QString outDir = QFileInfo(QString::fromStdString(o.out)).absoluteFilePath();
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "zintra-bench: cannot create %s\n", qUtf8Printable(outDir));
        return 2;
    }

    // The blocks write their data files into the working folder.
    const std::string work = bench::makeTempDir("zintra-bench-");
    // The real executable works in its own subfolder; checkDataFiles still walks it but skips its
    // files by name.
    const std::string childWork = work + "/real-executable";
    if (work.empty() || !QDir().mkpath(QString::fromStdString(childWork)) || chdir(work.c_str()) != 0) {
        std::fprintf(stderr, "zintra-bench: cannot make a temporary working folder\n");
        return 2;
    }
    auto dropWork = [&] {
        // With --keep the folder stays, and its path is printed at the end.
        if (!o.keep)
            bench::removeTree(work);
    };

    // The real window on the X server, not Qt's offscreen platform.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "zintra-bench: DISPLAY is not set: there is no X server to measure on "
                             "(tools/run-bench.sh starts Xvfb when there is none)\n");
        dropWork();
        return 2;
    }
    // Must be set before the application object is made, since Qt picks its platform then.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Qt sees only the program name, so the benchmark's options never reach Qt.
    int qtArgc = 1;
    char qtName[] = "zintra-bench";
    char* qtArgv[] = {qtName, nullptr};
    KorvathZintra app(qtArgc, qtArgv);
    app.setQuitOnLastWindowClosed(false); // a pass ends with a window closed; the benchmark goes on

    std::unique_ptr<bench::XSession> x;
    std::unique_ptr<bench::PressInjector> injector;
    try {
        x = std::make_unique<bench::XSession>();
        injector = std::make_unique<bench::PressInjector>(o.seed, 250, 900);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zintra-bench: %s\n", e.what());
        dropWork();
        return 2;
    }
    // The program fills the first screen and centres its pages on it; on a
    // screen smaller than the layout parts of them lie off the screen, which
    // is not a way to run a session, so it is not measured either.
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QSize screenSize = screens.isEmpty() ? QSize() : screens.front()->geometry().size();
    const double scale = screens.isEmpty() ? 1.0 : screens.front()->devicePixelRatio();
    if (scale != 1.0) {
        // Qt scales every size (from the desktop's Xft.dpi or QT_SCALE_FACTOR):
        // the program's pixels are then not the screen's, and the presses
        // the benchmark places in Qt's coordinates would miss.
        std::fprintf(stderr,
                     "zintra-bench: Qt scales the screen of %s by %g (a desktop scale setting, Xft.dpi, or "
                     "QT_SCALE_FACTOR); zintra-task is meant to run unscaled. Set the scaling to 100 %% "
                     "(Xft.dpi 96) and unset QT_SCALE_FACTOR, or run tools/run-bench.sh without DISPLAY.\n",
                     display, scale);
        dropWork();
        return 2;
    }
    if (screenSize.width() < kDesignWidth || screenSize.height() < kDesignHeight) {
        std::fprintf(stderr,
                     "zintra-bench: the screen of %s is %d x %d pixels; zintra-task needs at least %d x %d "
                     "(on a smaller screen its pages are cut at the edges). Set a larger screen mode, or run "
                     "tools/run-bench.sh without DISPLAY to measure on a virtual screen of 1920 x 1080.\n",
                     display, screenSize.width(), screenSize.height(), kDesignWidth, kDesignHeight);
        dropWork();
        return 2;
    }
    std::printf("zintra-bench: screen %dx%d, platform %s, injector %s, working folder %s\n", x->screenWidth(),
                x->screenHeight(), qUtf8Printable(QGuiApplication::platformName()),
                injector->realtime() ? "at real-time priority" : "at normal priority", work.c_str());
    std::fflush(stdout);

    // Stays null without --probe, so Driver takes no probe stamps.
    std::unique_ptr<PressProbe> probe;
    if (o.probe) {
        probe = std::make_unique<PressProbe>();
        app.installNativeEventFilter(probe.get());
        app.installEventFilter(probe.get());
        std::printf("zintra-bench: --probe is on: every press also passes two filters of ours\n");
    }
    Driver driver(o, *injector, *x, probe.get());
    // begin runs once the event loop is running.
    QTimer::singleShot(0, &app, [&driver] { driver.begin(); });
    // exec returns when Driver exits the loop: 0 after the last pass, 1 from fail.
    const int loop = app.exec();
    // Load and injection are stopped even after a failure, and the window is dropped; events are
    // then processed for about 200 ms.
    bench::stopLoad();
    injector->cancel();
    if (start::exists())
        start::discardInstance();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        sleepMs(10);
    }
    if (loop != 0 || driver.failed()) {
        std::fprintf(stderr, "zintra-bench: the run failed: %s\n", driver.failure().c_str());
        dropWork();
        return 1;
    }
    // The press records are copied before the injector is destroyed, ahead of the real-executable
    // runs.
    const std::vector<bench::PressRecord> presses = injector->records();
    const bool injectorRealtime = injector->realtime();
    injector.reset();

    // The real executable: start-up time and peak memory over a block.
    std::vector<StartupRun> startups;
    MemoryRun memory;
    if (o.startupRuns > 0 || o.memoryRun) {
        if (!QFileInfo(QString::fromStdString(o.exe)).isExecutable()) {
            std::fprintf(stderr, "zintra-bench: %s is not an executable; start-up and memory are not measured\n",
                         o.exe.c_str());
        } else {
            std::printf("real executable %s\n", o.exe.c_str());
            startups = timeStartups(o, driver.positions(), driver.loginReference(), childWork, *x);
            // Only when a block's response positions were recorded.
            if (o.memoryRun && driver.positions().complete) {
                std::printf("  through one 30 s block...\n");
                std::fflush(stdout);
                memory = memoryThroughBlock(o, driver.positions(), driver.loginReference(), childWork, *x);
                if (!memory.failure.empty())
                    std::printf("  memory run: %s\n", memory.failure.c_str());
            }
        }
    }

    // ------------------------------------------------------------- analysis
    std::map<std::tuple<int, int, std::int64_t>, const bench::PressRecord*> pressOf;
    // Lookups by pass, block and trial, and by pass and block, for joining presses, shown trials
    // and scored trials.
    for (const auto& p : presses)
        pressOf[{p.pass, p.block, p.trial}] = &p;
    std::map<std::tuple<int, int, std::int64_t>, const TrialShown*> shownOf;
    for (const auto& s : driver.shown())
        shownOf[{s.pass, s.block, s.trial}] = &s;
    std::map<std::pair<int, int>, const BlockRun*> blockOf;
    for (const auto& b : driver.blocks())
        blockOf[{b.pass, b.block}] = &b;

    std::vector<double> rtError[2], rtErrorAll[2], feedbackDev[2];
    long unmatched[2] = {0, 0};
    long uncertain[2] = {0, 0};
    QFile trialsCsv(outDir + QStringLiteral("/trials.csv"));
    if (!trialsCsv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "zintra-bench: cannot write %s\n", qUtf8Printable(trialsCsv.fileName()));
        dropWork();
        return 2;
    }
    trialsCsv.write("pass,block,task,practice,trial,label,correct,planned_delay_ms,press_certain,press_late_us,"
                    "press_call_us,"
                    "true_delay_ms,recorded_rt_ms,rt_error_ms,scoring_step_us,feedback_ms,feedback_dev_ms,"
                    "fb_tick_late_us,tick_to_display_us,probe_x_event_us,probe_qt_event_us,probe_handler_us\n");
    for (const auto& s : driver.scored()) {
        const auto p = pressOf.find({s.pass, s.block, s.trial});
        // A scored trial is used only if the injector pressed for it at the same time1 and on the
        // same label; otherwise it counts as unmatched.
        if (p == pressOf.end() || !p->second->pressed || p->second->time1 != s.time1 || p->second->label != s.label) {
            ++unmatched[s.pass];
            continue;
        }
        const bench::PressRecord& press = *p->second;
        // The true delay runs from time1 to the moment the press call returned, in ms.
        const double trueDelay = (press.pressAfter - s.time1) / 1000.0;
        // A positive error means the program recorded a longer RT than the true delay.
        const double error = s.recorded - trueDelay;
        // The press time is known to within the duration of the call that
        // sent it. When that call was held up (the thread was off the CPU),
        // the trial says nothing about the program and is left out.
        const bool certain = press.pressAfter - press.pressBefore <= kPressCertainUs;
        rtErrorAll[s.pass].push_back(error);
        if (certain)
            rtError[s.pass].push_back(error);
        else
            ++uncertain[s.pass];
        // time1 + time2 is the scoring step's clock reading; scoring_step_us runs from it to the
        // handler's return.
        const double scoringClock = s.time1 + s.time2;
        // The feedback period runs from the scoring step's last act, the
        // start of the feedback timer (the press handler returns right
        // after it), to the next trial's display.
        const double feedbackStart = s.returned;
        double feedback = NAN, dev = NAN, tick = NAN, late = NAN;
        const auto next = shownOf.find({s.pass, s.block, s.trial + 1});
        if (next != shownOf.end()) {
            // feedback is the next trial's time1 minus the press handler's return, so 300.8 ms
            // gives a deviation of 0.8. late is how far past 300 ms the next tick was entered, and
            // tick is how long that handler took to show the trial.
            feedback = (next->second->time1 - feedbackStart) / 1000.0;
            dev = feedback - 300.0;
            late = next->second->entry - feedbackStart - 300000.0;
            tick = next->second->time1 - next->second->entry;
            feedbackDev[s.pass].push_back(dev);
        }
        const BlockRun* b = blockOf.at({s.pass, s.block});
        std::string row = std::string(kPassNames[s.pass]) + "," + std::to_string(s.block + 1) + "," + b->task + ","
            + (b->practice ? "1" : "0") + "," + std::to_string(s.trial + 1) + "," + (s.label ? "R" : "L") + ","
            + std::to_string(s.correct) + "," + fmt(press.plannedDelay / 1000.0) + "," + (certain ? "1" : "0") + ","
            + fmt(press.pressBefore - (s.time1 + press.plannedDelay), 0) + ","
            + fmt(press.pressAfter - press.pressBefore, 0) + "," + fmt(trueDelay) + "," + fmt(s.recorded) + ","
            + fmt(error) + "," + fmt(s.returned - scoringClock, 0) + "," + fmt(feedback) + "," + fmt(dev) + ","
            + fmt(late, 0) + "," + fmt(tick, 0) + "," + fmt(s.xEvent - press.pressAfter, 0) + ","
            + fmt(s.qtEvent - press.pressAfter, 0) + "," + fmt(s.handler - press.pressAfter, 0) + "\n";
        trialsCsv.write(row.c_str());
    }
    trialsCsv.close();

    long pressedNotScored[2] = {0, 0};
    std::map<std::tuple<int, int, std::int64_t>, bool> scoredKeys;
    for (const auto& s : driver.scored())
        scoredKeys[{s.pass, s.block, s.trial}] = true;
    // Presses sent for trials that were never scored.
    for (const auto& p : presses)
        if (p.pressed && !scoredKeys.count({p.pass, p.block, p.trial}))
            ++pressedNotScored[p.pass];

    QFile blocksCsv(outDir + QStringLiteral("/blocks.csv"));
    if (blocksCsv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        blocksCsv.write("pass,block,task,practice,nominal_s,measured_ms,drift_ms,trials_scored\n");
        for (const auto& b : driver.blocks()) {
            // Length and drift in ms from the block's first trial to its last clock tick.
            const double length = (b.end - b.start) / 1000.0;
            const std::string row = std::string(kPassNames[b.pass]) + "," + std::to_string(b.block + 1) + "," + b.task
                + "," + (b.practice ? "1" : "0") + "," + std::to_string(b.seconds) + "," + fmt(length) + ","
                + fmt(length - b.seconds * 1000.0) + "," + std::to_string(b.scored) + "\n";
            blocksCsv.write(row.c_str());
        }
    }

    QFile ticksCsv(outDir + QStringLiteral("/ticks.csv"));
    if (ticksCsv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ticksCsv.write("pass,block,tick,late_ms\n");
        for (const auto& t : driver.ticks()) {
            const BlockRun* b = blockOf.at({t.pass, t.block});
            const std::string row = std::string(kPassNames[t.pass]) + "," + std::to_string(t.block + 1) + ","
                + std::to_string(t.tick) + "," + fmt((t.entry - b->start) / 1000.0 - t.tick * 1000.0) + "\n";
            ticksCsv.write(row.c_str());
        }
    }

    const FileCheck files = checkDataFiles(QString::fromStdString(work), driver.scored());

    // ------------------------------------------------------------- figures
    std::vector<Figure> figures;
    for (int pass : {0, 1}) {
        // Passes that did not run give no figures.
        if ((pass == 0 && !o.idle) || (pass == 1 && !o.load))
            continue;
        const std::string tag = kPassNames[pass];
        const Stats e = statsOf(rtError[pass]);
        const std::string sec = "rt_error_" + tag;
        figures.push_back(info(sec, "RT error, " + tag + ": trials", e.n, static_cast<double>(e.n), "trials"));
        // Targets: a median error of at most 1.5 ms either way, and a signed p99 of at most 8 ms,
        // taken over certain presses only.
        figures.push_back(judged(sec, "RT error, " + tag + ": median", e.n, e.median, "ms", 1.5, true));
        figures.push_back(info(sec, "RT error, " + tag + ": p95", e.n, e.p95, "ms"));
        figures.push_back(judged(sec, "RT error, " + tag + ": p99", e.n, e.p99, "ms", 8));
        figures.push_back(info(sec, "RT error, " + tag + ": max", e.n, e.max, "ms"));
        figures.push_back(info(sec, "RT error, " + tag + ": min", e.n, e.min, "ms"));
        // The same over every scored press, the trials left out included:
        // their press time is known only to within the held-up call, so
        // these figures carry that uncertainty and have no target.
        const Stats all = statsOf(rtErrorAll[pass]);
        figures.push_back(info(sec, "RT error, " + tag + ", all presses: trials", all.n,
                               static_cast<double>(all.n), "trials"));
        figures.push_back(info(sec, "RT error, " + tag + ", all presses: median", all.n, all.median, "ms"));
        figures.push_back(info(sec, "RT error, " + tag + ", all presses: p99", all.n, all.p99, "ms"));
        figures.push_back(info(sec, "trials left out (press call > 0.5 ms), " + tag, e.n,
                               static_cast<double>(uncertain[pass]), "trials"));
        // Pressed but unscored presses and unmatched scored trials are reported together.
        figures.push_back(info(sec, "presses not scored, " + tag, e.n,
                               static_cast<double>(pressedNotScored[pass] + unmatched[pass]), "presses"));

        const Stats f = statsOf(feedbackDev[pass]);
        const std::string fsec = "feedback_" + tag;
        // The feedback period must stay within 2 ms of 300 ms at the median and at p99.
        figures.push_back(judged(fsec, "feedback - 300 ms, " + tag + ": median", f.n, f.median, "ms", 2, true));
        figures.push_back(judged(fsec, "feedback - 300 ms, " + tag + ": p99", f.n, f.p99, "ms", 2, true));
        figures.push_back(info(fsec, "feedback - 300 ms, " + tag + ": max", f.n, f.max, "ms"));

        for (int seconds : {30, 90}) {
            double worst = NAN;
            std::size_t n = 0;
            for (const auto& b : driver.blocks()) {
                // Blocks that never ended have an end below zero and are left out; the worst drift
                // is kept with its sign.
                if (b.pass != pass || b.seconds != seconds || b.end < 0)
                    continue;
                const double drift = (b.end - b.start) / 1000.0 - seconds * 1000.0;
                if (std::isnan(worst) || std::fabs(drift) > std::fabs(worst))
                    worst = drift;
                ++n;
            }
            if (n)
                figures.push_back(judged("block_" + tag,
                                         "block drift, " + tag + ", " + std::to_string(seconds) + " s (worst of "
                                             + std::to_string(n) + ")",
                                         n, worst, "ms", 5, true));
        }
    }
    {
        std::vector<double> mapped, drawn;
        for (const auto& r : startups) {
            if (r.mapped >= 0)
                mapped.push_back(r.mapped);
            if (r.drawn >= 0)
                drawn.push_back(r.drawn);
        }
        if (!startups.empty()) {
            const Stats m = statsOf(mapped), d = statsOf(drawn);
            // Start-up targets are 300 ms, for both the median and the slowest run.
            figures.push_back(judged("startup", "start to login window mapped: median", m.n, m.median, "ms", 300));
            figures.push_back(judged("startup", "start to login window mapped: max", m.n, m.max, "ms", 300));
            figures.push_back(judged("startup", "start to login page drawn: median", d.n, d.median, "ms", 300));
            figures.push_back(judged("startup", "start to login page drawn: max", d.n, d.max, "ms", 300));
        }
        if (o.memoryRun) {
            // VmHWM in kB shown as MB, with a 60 MB target; a missing reading is NaN and so a
            // miss.
            figures.push_back(judged("memory", "peak memory of zintra-task over a 30 s block (VmHWM)", 1,
                                     memory.blockPeakKb > 0 ? memory.blockPeakKb / 1024.0 : NAN, "MB", 60));
            figures.push_back(info("memory", "  of which at the login page", 1,
                                   memory.loginPeakKb > 0 ? memory.loginPeakKb / 1024.0 : NAN, "MB"));
        }
        figures.push_back(info("memory", "peak memory of zintra-bench (program + benchmark, all passes)", 1,
                               driver.benchPeakKb() > 0 ? driver.benchPeakKb() / 1024.0 : NAN, "MB"));
    }

    // ------------------------------------------------------------- machine
    utsname u{};
    uname(&u);
    // tools/run-bench.sh says so when it started the X server itself.
    const char* xvfbMark = std::getenv("ZINTRA_BENCH_XVFB");
    const bool xvfb = xvfbMark && std::strcmp(xvfbMark, "1") == 0;
    std::vector<std::pair<std::string, std::string>> machine = {
        {"cpu", bench::cpuInfo("model name")},
        {"cores usable", std::to_string(bench::usableCores())},
        {"busy processes of the load run", std::to_string(driver.loadUsed())},
        {"kernel", std::string(u.sysname) + " " + u.release},
        {"Qt", qVersion()},
        {"X server", xvfb ? bench::commandLine("dpkg-query -W -f='Xvfb ${Version}' xvfb 2>/dev/null")
                          : x->serverVendor()},
        {"display",
         std::string(display) + (xvfb ? " (Xvfb started by run-bench.sh)" : " (the display it was started on)")},
        {"screen", std::to_string(screenSize.width()) + "x" + std::to_string(screenSize.height())},
        {"press injector", injectorRealtime ? "real-time priority (SCHED_FIFO 20)" : "normal priority"},
        {"probe", o.probe ? "on: the RT figures include the probe's own filters" : ""},
        {"seed", std::to_string(o.seed)},
        {"blocks per pass", std::to_string(o.blocks)},
    };
    // Entries with an empty value are dropped, for example the probe line when --probe is off.
    machine.erase(std::remove_if(machine.begin(), machine.end(), [](const auto& kv) { return kv.second.empty(); }),
                  machine.end());

    QFile summaryCsv(outDir + QStringLiteral("/summary.csv"));
    if (summaryCsv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        summaryCsv.write("section,figure,n,value,unit,target,status\n");
        for (const auto& f : figures) {
            const std::string row = csvText(f.section) + "," + csvText(f.name) + "," + std::to_string(f.n) + ","
                + fmt(f.value) + "," + f.unit + "," + csvText(f.target) + "," + verdictText(f.verdict) + "\n";
            summaryCsv.write(row.c_str());
        }
        for (const auto& [k, v] : machine) {
            // Machine lines use the summary's columns, with n, unit, target and status left empty.
            const std::string row = "machine," + csvText(k) + ",," + csvText(v) + ",,,\n";
            summaryCsv.write(row.c_str());
        }
    }
    QFile startupCsv(outDir + QStringLiteral("/startup.csv"));
    // startup.csv is written only when there were start-up runs; an unread peak prints as -1.
    if (!startups.empty() && startupCsv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        startupCsv.write("run,window_mapped_ms,login_page_drawn_ms,peak_memory_at_login_kb,failure\n");
        for (const auto& r : startups) {
            const std::string row = std::to_string(r.run) + "," + fmt(r.mapped >= 0 ? r.mapped : NAN) + ","
                + fmt(r.drawn >= 0 ? r.drawn : NAN) + "," + std::to_string(r.loginPeakKb) + "," + csvText(r.failure)
                + "\n";
            startupCsv.write(row.c_str());
        }
    }

    // ------------------------------------------------------------- report
    std::printf("\n%-62s %10s %6s %-14s %s\n", "figure", "measured", "", "target", "");
    int misses = 0;
    for (const auto& f : figures) {
        if (f.verdict == Verdict::Miss)
            ++misses;
        std::printf("%-62s %10s %-6s %-14s %s\n", f.name.c_str(),
                    fmt(f.value, f.unit == "trials" || f.unit == "presses" ? 0 : 3).c_str(), f.unit.c_str(),
                    f.target.c_str(), verdictText(f.verdict));
    }
    std::printf("\ndata files: %d files, %ld rows, %ld with RESP_RT equal to the measured reaction time, "
                "%ld scored trials without a row, %ld rows without a scored trial\n",
                files.files, files.rows, files.equal, files.missingRows, files.unexpectedRows);
    if (o.memoryRun && memory.done)
        std::printf("real executable through a block: %d presses, %ld rows written, VmRSS at the end %.1f MB\n",
                    memory.presses, memory.rows, memory.rssKb / 1024.0);
    for (const auto& [k, v] : machine)
        std::printf("%s: %s\n", k.c_str(), v.c_str());
    std::printf("results: %s/{summary,trials,blocks,ticks,startup}.csv\n", qUtf8Printable(outDir));

    dropWork();
    if (o.keep)
        std::printf("working folder kept: %s\n", work.c_str());
    // The data files must match whether or not --strict is given; missed targets fail the exit
    // status only with --strict.
    const bool filesOk = files.missingRows == 0 && files.unexpectedRows == 0 && files.equal == files.rows;
    if (!filesOk)
        std::printf("the data files do not match the recorded trials\n");
    return (o.strict && misses > 0) || !filesOk ? 1 : 0;
}
