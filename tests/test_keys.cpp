// Keys on every page and in every phase of a block: participants answer
// with the mouse, and a key pressed on the way (a hand resting on the
// keyboard) must change nothing. Buttons are pressed with the mouse, as a
// participant would, so that they would take the focus if they could; keys
// go to the window's focus widget, or to the window when none has focus.

#include "app/main_window.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "test_support.h"

namespace {

enum class Phase { Login, Instructions, TaskPage, Countdown, Block, Feedback, Finish };

// Everything a key must not change.
struct Snapshot {
    int page = 0;
    int countdTimer = 0;
    int blockClock = 0;
    int feedbackTimer = 0;
    std::int64_t countdown = 0;
    std::int64_t taskcountdown = 0;
    std::int64_t score = 0;
    std::int64_t trial = 0;
    std::int64_t counter = 0;
    bool taskBlock = false;
    bool practice = false;
    std::int64_t whattask = 0;
    QString countdownText;
    bool countdownShown = false;
    bool startShown = false;
    bool reviewShown = false;
    bool panelShown = false;
    bool optionsEnabled = false;
    QString stimulus;
    QStringList responses;
    std::size_t quits = 0;

    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(start& w, const QuitRecorder& quits)
{
    task_disp& page = w.task_disp1();
    Snapshot s;
    s.page = w.PagePanel1().currentIndex();
    s.countdTimer = page.countd_tmr().mode();
    s.blockClock = page.task_countdown().mode();
    s.feedbackTimer = page.fb_tmr().mode();
    s.countdown = w.countdown;
    s.taskcountdown = w.taskcountdown;
    s.score = w.score;
    s.trial = w.trial;
    s.counter = w.counter;
    s.taskBlock = w.is_task_block;
    s.practice = w.is_prac;
    s.whattask = w.whattask;
    s.countdownText = w.clock_disp().text();
    s.countdownShown = w.clock_disp().isVisibleTo(&page);
    s.startShown = page.Button2().isVisibleTo(&page);
    s.reviewShown = page.instr_but().isVisibleTo(&page);
    s.panelShown = page.stim_disp1().isVisibleTo(&page);
    s.optionsEnabled = page.stim_disp1().resp_but(0).isEnabled();
    s.stimulus = page.stim_disp1().stimword_lbl().text();
    for (std::int64_t j = 0; j < w.data_response.size(); ++j)
        s.responses << w.data_response[j];
    s.quits = quits.codes.size();
    return s;
}

QString describe(const Snapshot& s)
{
    return QStringLiteral("page %1, timers %2/%3/%4, countdown %5 (\"%6\"), time left %7, score %8, trial %9, "
                          "row %10, start button %11")
        .arg(s.page).arg(s.countdTimer).arg(s.blockClock).arg(s.feedbackTimer).arg(s.countdown)
        .arg(s.countdownText).arg(s.taskcountdown).arg(s.score).arg(s.trial).arg(s.counter)
        .arg(s.startShown ? "shown" : "hidden");
}

// Brings the window to `phase` with mouse presses and fired ticks.
void reach(start& w, Phase phase)
{
    if (phase == Phase::Login)
        return;
    w.login_container1().textfield2().setText(QStringLiteral("P07"));
    pressOn(w.login_container1().button1());
    if (phase == Phase::Instructions)
        return;
    if (phase == Phase::Finish) {
        for (int block = 0; block < 6; ++block) {
            pressOn(w.instruc().Button1());
            pressOn(w.task_disp1().Button2());
            startBlock(w);
            endBlock(w);
        }
        return;
    }
    pressOn(w.instruc().Button1());
    if (phase == Phase::TaskPage)
        return;
    pressOn(w.task_disp1().Button2());
    if (phase == Phase::Countdown)
        return;
    startBlock(w);
    if (phase == Phase::Block)
        return;
    pressResponse(w, 0);
}

} // namespace

Q_DECLARE_METATYPE(Phase)

class KeysTest : public QObject {
    Q_OBJECT

private slots:
    void keysChangeNothing_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<int>("key");
        const struct { const char* name; Phase phase; } phases[] = {
            {"login page", Phase::Login},          {"instructions page", Phase::Instructions},
            {"task page", Phase::TaskPage},        {"countdown", Phase::Countdown},
            {"block", Phase::Block},               {"feedback", Phase::Feedback},
            {"finish page", Phase::Finish},
        };
        const struct { const char* name; Qt::Key key; } keys[] = {
            {"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Tab", Qt::Key_Tab},
        };
        for (const auto& p : phases)
            for (const auto& k : keys)
                QTest::addRow("%s, %s", p.name, k.name) << p.phase << int(k.key);
    }

    void keysChangeNothing()
    {
        QFETCH(Phase, phase);
        QFETCH(int, key);
        WindowFixture fixture;
        start& w = fixture.window();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        reach(w, phase);
        const Snapshot before = snapshot(w, fixture.quits);

        // Twice: the first key of the report moved the run on, the second
        // pressed the next hidden button.
        for (int i = 0; i < 2; ++i) {
            QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
            QTest::keyClick(target, Qt::Key(key));
        }

        const Snapshot after = snapshot(w, fixture.quits);
        QVERIFY2(after == before, qPrintable(QStringLiteral("before: %1\nafter:  %2").arg(describe(before), describe(after))));
        // The block goes on as if no key had come.
        if (phase == Phase::Countdown) {
            startBlock(w);
            QVERIFY(w.is_task_block);
            QVERIFY(w.task_disp1().stim_disp1().resp_but(0).isEnabled());
        }
        if (phase == Phase::Feedback) {
            w.task_disp1().fb_tmr().fire();
            pressResponse(w, 1);
            QCOMPARE(w.trial, 2);
        }
        QCOMPARE(fixture.messages.messages.size(), std::size_t(0));
    }

    void noButtonTakesTheFocus()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // At the login page the identifier field has it, and typing works.
        QCOMPARE(w.focusWidget(), &w.login_container1().textfield2());
        QTest::keyClicks(w.focusWidget(), QStringLiteral("P 7"));
        QCOMPARE(w.login_container1().textfield2().text(), QStringLiteral("P 7"));
        for (QWidget* button : w.findChildren<QPushButton*>()) {
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QVERIFY(button->focusProxy() == nullptr);
        }
        for (QLabel* label : w.findChildren<QLabel*>())
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }
};

ZINTRA_TEST_MAIN(KeysTest)
#include "test_keys.moc"
