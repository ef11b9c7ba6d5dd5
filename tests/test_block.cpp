// A block on the task page: the countdown, the block clock, trial
// presentation, responses, scoring, the feedback period and the block end,
// driven by fired timer ticks, real presses and a hand-moved clock.

#include "app/korvath_zintra.h"
#include "app/main_window.h"
#include "data/block_data_file.h"
#include "screens/block_sequence.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "test_support.h"
#include "trials/presentation.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {
// Expected colours for the colour-key and Simon checks: kRed is what a key equal to colorRedName
// gives, kBlue what colorBlueName gives, and kWhite what WHITE, LEFT and RIGHT give.
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kWhite(0xFF, 0xFF, 0xFF);
// kTick is the text expected in the feedback mark after a correct response, kCross after a wrong
// one (see responses).
const QString kTick = QStringLiteral("\u2713");
const QString kCross = QStringLiteral("\u2717");

// Turns the current row's answer code into the index of the label that scores as correct. "R1"
// gives 0, the left label; any other code, including "R2" or an empty string, gives 1. Tests can
// then answer right or wrong without knowing the shuffled order.
int correctSide(const start& w)
{
    return w.answer[w.counter] == QLatin1String("R1") ? 0 : 1;
}

// Lists only the plain files in folder under dir, sorted by name. A folder that does not exist
// gives an empty list, so a count of 0 also covers "no task folder yet".
QStringList dataFiles(const QString& dir, const QString& folder)
{
    return QDir(QDir(dir).filePath(folder)).entryList(QDir::Files, QDir::Name);
}

// Answers `count` trials of the running block.
void answerTrials(start& w, int count)
{
    // Each press goes straight to the mouse-down handler, alternating left and right. Each
    // feedback tick is fired by hand so that the next trial opens. Without the tick both labels
    // stay disabled and later presses are ignored (see disabledLabelsTakeNoPress).
    stim_disp& live = w.task_disp1().stim_disp1();
    for (int i = 0; i < count; ++i) {
        live.resp_but_MouseDown(live.resp_but(i % 2), 0, 0);
        w.task_disp1().fb_tmr().fire();
    }
}

// The ways the working or task folder is made unusable before the block end. Each is one row of
// dataFileNotWrittenIsReported.
enum class LostFolder {
    TaskFolderIsPlainFile,       // a plain file has the task folder's name
    WorkingFolderRemoved,        // the working folder is removed during the block
    WorkingFolderRemadeAtItsPath, // ... and a new one made at its path
    WorkingFolderGoneAtStart,    // ... before the window was made
};
} // namespace

// Registers the types so that QTest data columns and QFETCH can carry LostFolder values and
// CallFault lists.
Q_DECLARE_METATYPE(LostFolder)
Q_DECLARE_METATYPE(QList<CallFault>)

class BlockTest : public QObject {
    Q_OBJECT

private slots:
    // The countdown timer runs in mode 2 from 3. Three ticks lead to the block, and a fourth tick
    // is ignored.
    void countdownThenBlockStart()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        toCountdown(w);
        task_disp& page = w.task_disp1();
        QVERIFY(w.clock_disp().isVisibleTo(&page));
        QCOMPARE(w.clock_disp().text(), QStringLiteral("3"));
        QVERIFY(!page.Button2().isVisibleTo(&page));
        QVERIFY(!page.instr_but().isVisibleTo(&page));
        QCOMPARE(page.countd_tmr().mode(), 2);
        QCOMPARE(w.countdown, 3);

        // Each tick lowers the shown number by one. The third tick never shows 0; it hides the
        // clock and leaves "1" as its text.
        page.countd_tmr().fire();
        QCOMPARE(w.clock_disp().text(), QStringLiteral("2"));
        page.countd_tmr().fire();
        QCOMPARE(w.clock_disp().text(), QStringLiteral("1"));
        QVERIFY(!page.stim_disp1().isVisibleTo(&page));
        page.countd_tmr().fire();

        QVERIFY(!w.clock_disp().isVisibleTo(&page));
        QCOMPARE(w.clock_disp().text(), QStringLiteral("1"));
        // The countdown timer is switched off (mode 0) and the block timer starts in mode 2. This
        // is how the later ignored tick is shown to be harmless.
        QCOMPARE(page.countd_tmr().mode(), 0);
        QCOMPARE(page.task_countdown().mode(), 2);
        QVERIFY(page.stim_disp1().isVisibleTo(&page));
        QVERIFY(!page.stim_disp1().fb1().isVisibleTo(&page.stim_disp1()));
        // The practice block lasts 30 block ticks, and the progress bar's maximum is set to the
        // same number.
        QCOMPARE(w.taskcountdown, 30);
        QCOMPARE(w.ProgressBar1().maximum(), 30);
        QVERIFY(w.is_task_block);
        QCOMPARE(w.countdown, 0);
        QCOMPARE(w.trial + w.counter + w.score, 0);
        // The first trial is row 0 of the shuffled table.
        QCOMPARE(page.stim_disp1().stimword_lbl().text(), w.stimword[0]);
        QCOMPARE(w.data_displayedword[0], w.stimword[0]);
        QVERIFY(page.stim_disp1().resp_but(0).isEnabled());
        // No further countdown tick.
        page.countd_tmr().fire();
        QCOMPARE(w.countdown, 0);
    }

    // Checks that the reaction time is measured from the trial's display, held in time1, to the
    // press.
    void reactionTimeFromDisplayToScoring()
    {
        WindowFixture fixture;
        ManualClock clock;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        toCountdown(w);
        startBlock(w);
        QCOMPARE(App().time1, clock.now);
        // The clock is moved 523 417 units between display and press. time3 and the recorded rt
        // are that count divided by 1000, which gives 523.417.
        clock.advance(523'417);
        pressResponse(w, correctSide(w));
        QCOMPARE(App().time2, 523'417.0);
        QCOMPARE(App().time3, 523.417);
        QCOMPARE(w.data_trial_rt[0], 523.417);
        QCOMPARE(w.trial, 1);
        // Scoring a press switches the feedback timer on in mode 1.
        QCOMPARE(w.task_disp1().fb_tmr().mode(), 1);
    }

    // side 0 is the left label and 1 the right one. A press is correct only when the side matches
    // the answer code: left with R1, right with R2. An empty answer matches neither side, so both
    // sides score as wrong.
    void responses_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("correct");
        QTest::newRow("left, answer R1") << 0 << "R1" << true;
        QTest::newRow("left, answer R2") << 0 << "R2" << false;
        QTest::newRow("right, answer R2") << 1 << "R2" << true;
        QTest::newRow("right, answer R1") << 1 << "R1" << false;
        QTest::newRow("left, answer neither code") << 0 << "" << false;
    }

    void responses()
    {
        QFETCH(int, side);
        QFETCH(QString, answer);
        QFETCH(bool, correct);
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        toCountdown(w);
        startBlock(w);
        // Overwrites the shown row's answer so the outcome depends on the data row and not on the
        // shuffle.
        w.answer[w.counter] = answer;
        // Starting from 5 makes both directions visible: a correct press gives 6 and a wrong one
        // gives 4.
        w.score = 5;
        fb& strip = w.task_disp1().stim_disp1().fb1();
        // The other side's mark text is saved so the check can show that the press leaves it
        // untouched and hidden.
        tk::Label& otherMark = side == 0 ? strip.right_fb() : strip.left_fb();
        const QString otherText = otherMark.text();

        pressResponse(w, side);

        tk::Label& mark = side == 0 ? strip.left_fb() : strip.right_fb();
        QVERIFY(strip.isVisibleTo(&w.task_disp1().stim_disp1()));
        QVERIFY(mark.isVisibleTo(&strip));
        QVERIFY(!otherMark.isVisibleTo(&strip));
        QCOMPARE(otherMark.text(), otherText);
        // Only the oval on the pressed side is shown.
        QCOMPARE(strip.OvalL().isVisibleTo(&strip), side == 0);
        QCOMPARE(strip.OvalR().isVisibleTo(&strip), side == 1);
        QCOMPARE(mark.text(), correct ? kTick : kCross);
        // The mark is green when the press is correct and red when it is wrong.
        QCOMPARE(mark.textColor(), correct ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00));
        QCOMPARE(w.score, correct ? 6 : 4);
        QCOMPARE(w.score_lbl().text(), QString::number(w.score));
        QCOMPARE(w.data_trial_acc[0], correct ? 1 : 0);
        QCOMPARE(w.data_trialScore[0], w.score);
        QCOMPARE(w.data_response[0], side == 0 ? QStringLiteral("R1") : QStringLiteral("R2"));
        // After a press, both labels stay disabled until the feedback tick.
        QVERIFY(!w.task_disp1().stim_disp1().resp_but(0).isEnabled());
        QVERIFY(!w.task_disp1().stim_disp1().resp_but(1).isEnabled());
    }

    // Presses during the feedback period change nothing: trial, score and counter keep their
    // values.
    void disabledLabelsTakeNoPress()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        toCountdown(w);
        startBlock(w);
        pressResponse(w, 0);
        QCOMPARE(w.trial, 1);
        const std::int64_t score = w.score;
        // During the feedback period both labels are disabled.
        pressResponse(w, 0);
        pressResponse(w, 1);
        QCOMPARE(w.trial, 1);
        QCOMPARE(w.score, score);
        QCOMPARE(w.counter, 1);
        // The feedback tick hides the marks and opens the next trial.
        w.task_disp1().fb_tmr().fire();
        fb& strip = w.task_disp1().stim_disp1().fb1();
        QVERIFY(!strip.isVisibleTo(&w.task_disp1().stim_disp1()));
        QVERIFY(!strip.left_fb().isVisibleTo(&strip) && !strip.right_fb().isVisibleTo(&strip));
        QVERIFY(strip.left_fb().text().isEmpty());
        QCOMPARE(w.task_disp1().fb_tmr().mode(), 0);
        QCOMPARE(w.task_disp1().stim_disp1().stimword_lbl().text(), w.stimword[1]);
        pressResponse(w, 1);
        QCOMPARE(w.trial, 2);
    }

    // A participant who answers the same option again and again, quicker
    // than the double-click interval: every press is a trial of its own,
    // timed from its own display.
    void quickPressesOnTheSameOptionAllCount()
    {
        WindowFixture fixture;
        ManualClock clock;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        toCountdown(w);
        startBlock(w);
        const int base = QTest::lastMouseTimestamp + 10'000;
        for (int i = 0; i < 6; ++i) {
            // 80 000 units pass between each display and its press, so every rt is 80.0. The 301
            // 000 units during feedback must not enter the next trial's time.
            clock.advance(80'000);
            pressStamped(w.task_disp1().stim_disp1().resp_but(0), base + 381 * i);
            QCOMPARE(w.trial, i + 1);
            clock.advance(301'000);
            w.task_disp1().fb_tmr().fire();
        }
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(w.data_response[i], QStringLiteral("R1"));
            QCOMPARE(w.data_trial_rt[i], 80.0);
        }
    }

    // Only the countdown has started and no block is running. A press still disables the label and
    // shows the strip, but it scores nothing and starts no feedback timer.
    void pressBeforeAnyBlockIsNotScored()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        toCountdown(w);
        stim_disp& live = w.task_disp1().stim_disp1();
        live.resp_but_MouseDown(live.resp_but(0), 1, 1);
        QVERIFY(!live.resp_but(0).isEnabled());
        QVERIFY(live.fb1().isVisibleTo(&live));
        QCOMPARE(w.score + w.trial, 0);
        QCOMPARE(w.task_disp1().fb_tmr().mode(), 0);
    }

    // last is each table's upper bound: 15 for the 16 Stroop and 16 Flanker rows, 7 for the 8
    // Simon rows.
    void passesThroughTheTable_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("last");
        QTest::newRow("Stroop") << "kx" << 15;
        QTest::newRow("Flanker") << "fl" << 15;
        QTest::newRow("Simon") << "sm" << 7;
    }

    // Starts one row before the table's end. A press on the last row moves counter to last without
    // a reshuffle. A press on the last row then wraps counter to 0 and reseeds exactly once.
    void passesThroughTheTable()
    {
        QFETCH(QString, code);
        QFETCH(int, last);
        WindowFixture fixture;
        ScriptedKeys keys({40, 2, 77, 2, 100, 0, 13});
        start& w = fixture.window();
        w.test_type = code;
        if (code == QLatin1String("kx"))
            w.init_morvane_prac();
        else if (code == QLatin1String("fl"))
            w.init_flank_prac();
        else
            w.init_simon_prac();
        // The block flag is set by hand so that presses are scored without the countdown.
        w.is_task_block = true;
        w.trial = 0;
        w.counter = last - 1;
        w.refresh_trial();
        // ScriptedKeys counts reseeds. The count is taken after refresh_trial so that only the
        // presses' reseeds are compared.
        const int reseeds = keys.reseeds;
        w.task_disp1().stim_disp1().resp_but_MouseDown(w.task_disp1().stim_disp1().resp_but(0), 0, 0);
        QCOMPARE(w.counter, last);
        QCOMPARE(keys.reseeds, reseeds);
        w.task_disp1().fb_tmr().fire();
        w.task_disp1().stim_disp1().resp_but_MouseDown(w.task_disp1().stim_disp1().resp_but(0), 0, 0);
        QCOMPARE(w.counter, 0);
        QCOMPARE(keys.reseeds, reseeds + 1);
        QCOMPARE(w.trial, 2);
    }

    // An invalid QVariant in stimulus or option means the key leaves that colour unchanged. align
    // 0 means the alignment is unchanged.
    void colourKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("red");
        QTest::addColumn<QString>("blue");
        QTest::addColumn<QVariant>("stimulus"); // QColor or invalid: unchanged
        QTest::addColumn<int>("align");         // 0 unchanged, 1 left, 2 right
        QTest::addColumn<QVariant>("option");

        const QVariant none;
        // The rows show the order of matching. colorRedName is tried first, so equal names give
        // red, and an empty key with empty names gives red too. colorBlueName comes next. Then the
        // exact upper-case WHITE, LEFT and RIGHT are tried. On Simon, a blue-name match colours
        // only the options and beats the side words.
        QTest::newRow("red word") << "RED" << "kx" << "RED" << "BLUE" << QVariant(kRed) << 0 << QVariant(kRed);
        QTest::newRow("blue word, Stroop") << "BLUE" << "kx" << "RED" << "BLUE" << QVariant(kBlue) << 0 << QVariant(kBlue);
        QTest::newRow("blue word, Flanker") << "BLUE" << "fl" << "RED" << "BLUE" << QVariant(kBlue) << 0 << QVariant(kBlue);
        QTest::newRow("blue word, Simon") << "BLUE" << "sm" << "RED" << "BLUE" << none << 0 << QVariant(kBlue);
        QTest::newRow("WHITE") << "WHITE" << "sm" << "RED" << "BLUE" << QVariant(kWhite) << 0 << QVariant(kWhite);
        QTest::newRow("LEFT") << "LEFT" << "sm" << "RED" << "BLUE" << QVariant(kWhite) << 1 << none;
        QTest::newRow("RIGHT") << "RIGHT" << "sm" << "RED" << "BLUE" << QVariant(kWhite) << 2 << none;
        QTest::newRow("anything else") << "GREEN" << "kx" << "RED" << "BLUE" << none << 0 << none;
        QTest::newRow("lower-case white is no key") << "white" << "sm" << "RED" << "BLUE" << none << 0 << none;
        QTest::newRow("empty words: empty key is red") << "" << "fl" << "" << "" << QVariant(kRed) << 0 << QVariant(kRed);
        QTest::newRow("equal words: red wins") << "X" << "kx" << "X" << "X" << QVariant(kRed) << 0 << QVariant(kRed);
        QTest::newRow("blue word LEFT wins over the side, Simon") << "LEFT" << "sm" << "RED" << "LEFT" << none << 0
                                                                  << QVariant(kBlue);
    }

    void colourKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, task);
        QFETCH(QString, red);
        QFETCH(QString, blue);
        QFETCH(QVariant, stimulus);
        QFETCH(int, align);
        QFETCH(QVariant, option);
        ExperimentState s;
        s.test_type = task;
        s.colorRedName = red;
        s.colorBlueName = blue;
        // The stimulus key may set a colour and an alignment. The option key may set only a
        // colour.
        const ColourKeyEffect stim = stimulusColourKey(key, s);
        QCOMPARE(stim.colour.has_value(), stimulus.isValid());
        if (stimulus.isValid())
            QCOMPARE(*stim.colour, stimulus.value<QColor>());
        // Maps the optional alignment to the row's code: none is 0, left is 1, anything else is 2.
        const int gotAlign = !stim.align ? 0 : (*stim.align == Qt::AlignLeft ? 1 : 2);
        QCOMPARE(gotAlign, align);
        const ColourKeyEffect opt = optionColourKey(key, s);
        QCOMPARE(opt.colour.has_value(), option.isValid());
        if (option.isValid())
            QCOMPARE(*opt.colour, option.value<QColor>());
        QVERIFY(!opt.align);
    }

    // On every Simon row, stimcolor holds LEFT or RIGHT. The stimulus is aligned to that side,
    // centred vertically and drawn white. The side is also recorded as the displayed colour of the
    // trial.
    void simonSideIsKeptUntilTheNextSide()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        w.test_type = QStringLiteral("sm");
        w.init_simon_prac();
        for (std::int64_t r = 0; r < w.stimcolor.size(); ++r) {
            w.counter = r;
            w.refresh_trial();
            tk::Label& stim = w.task_disp1().stim_disp1().stimword_lbl();
            const bool left = w.stimcolor[r] == QLatin1String("LEFT");
            QCOMPARE(stim.alignment() & Qt::AlignHorizontal_Mask, left ? Qt::AlignLeft : Qt::AlignRight);
            QVERIFY(stim.alignment() & Qt::AlignVCenter);
            QCOMPARE(stim.textColor(), kWhite);
            QCOMPARE(w.data_displayedwordcolor[w.trial], w.stimcolor[r]);
        }
        // A Stroop trial afterwards keeps the last side.
        const auto side = w.task_disp1().stim_disp1().stimword_lbl().alignment();
        w.test_type = QStringLiteral("kx");
        w.init_morvane_prac();
        w.counter = 0;
        w.refresh_trial();
        QCOMPARE(w.task_disp1().stim_disp1().stimword_lbl().alignment(), side);
    }

    // The task order turns with cb. With cb 0 the order is kx, fl, sm; with cb 1 it is fl, sm, kx;
    // with cb 2 it is sm, kx, fl. After a practice block, the test of the same task follows. After
    // a test block, the practice of task position whattask follows. Position 4 ends at the finish
    // page.
    void nextBlockChoice_data()
    {
        QTest::addColumn<bool>("practice");
        QTest::addColumn<qint64>("whattask");
        QTest::addColumn<qint64>("cb");
        QTest::addColumn<QString>("code"); // empty: finish page
        QTest::addColumn<int>("setup");
        using B = BlockSetup;
        const struct { bool p; qint64 k, cb; const char* code; B setup; } rows[] = {
            {true, 1, 0, "kx", B::StroopTest}, {true, 1, 1, "fl", B::FlankerTest}, {true, 1, 2, "sm", B::SimonTest},
            {true, 2, 0, "fl", B::FlankerTest}, {true, 2, 1, "sm", B::SimonTest}, {true, 2, 2, "kx", B::StroopTest},
            {true, 3, 0, "sm", B::SimonTest}, {true, 3, 1, "kx", B::StroopTest}, {true, 3, 2, "fl", B::FlankerTest},
            {false, 2, 0, "fl", B::FlankerPractice}, {false, 2, 1, "sm", B::SimonPractice},
            {false, 2, 2, "kx", B::StroopPractice}, {false, 3, 0, "sm", B::SimonPractice},
            {false, 3, 1, "kx", B::StroopPractice}, {false, 3, 2, "fl", B::FlankerPractice},
            {false, 4, 0, "", B::StroopPractice}, {false, 4, 2, "", B::StroopPractice},
        };
        // Each row is named by block kind, whattask and cb, for example "test k=3 cb=1".
        for (const auto& r : rows)
            QTest::addRow("%s k=%lld cb=%lld", r.p ? "practice" : "test", r.k, r.cb)
                << r.p << r.k << r.cb << QString::fromLatin1(r.code) << int(r.setup);
    }

    void nextBlockChoice()
    {
        QFETCH(bool, practice);
        QFETCH(qint64, whattask);
        QFETCH(qint64, cb);
        QFETCH(QString, code);
        QFETCH(int, setup);
        const NextBlock next = chooseNextBlock(practice, whattask, cb);
        QCOMPARE(next.finish, code.isEmpty());
        // The setup value is compared only when the run does not finish.
        if (!next.finish) {
            QCOMPARE(next.test_type, code);
            QCOMPARE(int(next.setup), setup);
        }
    }

    // In a full practice block with participant P07, 20 answers alternate right and wrong. The
    // score goes up 10 times and down 10 times, ending at 0.
    void wholePracticeBlock()
    {
        WindowFixture fixture;
        ManualClock clock;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        toCountdown(w, QStringLiteral("P07"));
        startBlock(w);
        task_disp& page = w.task_disp1();

        // 20 answers, alternately right and wrong, 400 ms each plus feedback.
        for (int i = 0; i < 20; ++i) {
            // The extra i gives each trial its own rt. For trial 3 the rt is 403 000 / 1000 =
            // 403.003.
            clock.advance(400'000 + i);
            pressResponse(w, i % 2 == 0 ? correctSide(w) : 1 - correctSide(w));
            clock.advance(300'000);
            page.fb_tmr().fire();
        }
        QCOMPARE(w.trial, 20);
        QCOMPARE(w.score, 0);
        // The Stroop table has 16 rows. After 16 answers counter wraps to 0, and 4 more answers
        // leave it at 4.
        QCOMPARE(w.counter, 4); // one reshuffle after row 15
        for (int i = 0; i < 20; ++i)
            QCOMPARE(w.data_trial_rt[i], (400'000.0 + i) / 1000.0);

        // 29 ticks count the bar down; the 30th ends the block.
        for (int t = 1; t < 30; ++t) {
            page.task_countdown().fire();
            QCOMPARE(w.ProgressBar1().realValue(), double(30 - t));
        }
        QCOMPARE(dataFiles(fixture.dataDir(), QStringLiteral("data-STROOP")).size(), 0);
        page.task_countdown().fire();

        // The block end sets up the Stroop test right away, which refills the bar to 90, the test
        // block's length.
        QCOMPARE(w.ProgressBar1().realValue(), 30.0 * 0 + 90.0); // the test set-up filled the bar again
        QCOMPARE(page.task_countdown().mode(), 0);
        QCOMPARE(page.countd_tmr().mode(), 0);
        QCOMPARE(page.fb_tmr().mode(), 0);
        // The block end switches all three timers off. It returns to the instructions page with
        // the countdown reset to 3 and hidden, and with the test's instructions shown.
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));
        QCOMPARE(w.countdown, 3);
        QCOMPARE(w.clock_disp().text(), QStringLiteral("3"));
        QVERIFY(!w.clock_disp().isVisibleTo(&page));
        QCOMPARE(w.test_type, QStringLiteral("kx"));
        QCOMPARE(w.whattask, 2);
        QVERIFY(!w.is_prac);
        QCOMPARE(w.instruc().instructions_lbl().text(), w.StroopInstructions2);
        const QStringList files = dataFiles(fixture.dataDir(), QStringLiteral("data-STROOP"));
        QCOMPARE(files.size(), 1);
        // A practice file's name begins with PRACTICE-STROOP- followed by the participant code and
        // a dash.
        QVERIFY(files.front().startsWith(QStringLiteral("PRACTICE-STROOP-P07-")));
        QCOMPARE(fixture.messages.messages.size(), size_t(0));
    }

    void blockEndingDuringFeedback()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        toCountdown(w);
        startBlock(w);
        task_disp& page = w.task_disp1();
        pressResponse(w, 0);
        page.fb_tmr().fire();
        // The second answer is still in its feedback period when the block ends.
        pressResponse(w, 1); // answered in the block's last 300 ms
        const QString lastResponse = w.data_response[1];
        endBlock(w);
        // The block end switches the feedback timer off. The later fire brings no tick, so the
        // recorded response and the trial count stay, and the strip stays visible.
        QCOMPARE(page.fb_tmr().mode(), 0);
        page.fb_tmr().fire(); // a switched-off timer brings no tick
        QCOMPARE(w.data_response[1], lastResponse);
        QCOMPARE(w.trial, 2);
        QVERIFY(page.stim_disp1().fb1().isVisibleTo(&page.stim_disp1())); // left as it was

        const QStringList files = dataFiles(fixture.dataDir(), QStringLiteral("data-STROOP"));
        QCOMPARE(files.size(), 1);
        QFile file(QDir(fixture.dataDir()).filePath(QStringLiteral("data-STROOP/") + files.front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Splitting "header\nrow\nrow\n" on '\n' gives four pieces, the last one empty.
        QCOMPARE(lines.size(), 4); // header, two rows, and the empty rest after the last line end
        const QList<QByteArray> last = lines[2].split(',');
        // Field 3 of the second data row holds trial number 2, and field 11 holds the recorded
        // response.
        QCOMPARE(last.value(3), QByteArray("2"));
        QCOMPARE(last.value(11), lastResponse.toUtf8());

        // The next block starts clean.
        w.instruc().Button1().click();
        QVERIFY(!page.stim_disp1().isVisibleTo(&page));
        page.Button2().click();
        startBlock(w);
        QVERIFY(!page.stim_disp1().fb1().isVisibleTo(&page.stim_disp1()));
        QCOMPARE(w.trial + w.score + w.counter, 0);
        QCOMPARE(w.taskcountdown, 90);
    }

    // A trial that is shown but never answered adds no row. With trial 0 the file holds only the
    // header line.
    void unansweredLastTrialIsNotWritten()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        toCountdown(w);
        startBlock(w);
        endBlock(w);
        QCOMPARE(w.trial, 0);
        const QStringList files = dataFiles(fixture.dataDir(), QStringLiteral("data-STROOP"));
        QCOMPARE(files.size(), 1);
        QFile file(QDir(fixture.dataDir()).filePath(QStringLiteral("data-STROOP/") + files.front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 1); // the header alone
    }

    // There are 450 answers with no clock movement. The record columns grow past 450 instead of
    // overwriting.
    void recordsNeverOverflow()
    {
        // Far more answers than a block can hold at the nominal periods:
        // every one is recorded and written, nothing is overwritten.
        WindowFixture fixture;
        start& w = fixture.window();
        toCountdown(w);
        startBlock(w);
        stim_disp& live = w.task_disp1().stim_disp1();
        for (int i = 0; i < 450; ++i) {
            live.resp_but_MouseDown(live.resp_but(i % 2), 0, 0);
            w.task_disp1().fb_tmr().fire();
        }
        QCOMPARE(w.trial, 450);
        QVERIFY(w.data_response.size() > 450);
        // Answer 449 has an odd index, so it pressed the right label and recorded R2.
        QCOMPARE(w.data_response[449], QStringLiteral("R2"));
        QCOMPARE(w.data_trialScore[449], w.score);
        endBlock(w);
        const QStringList files = dataFiles(fixture.dataDir(), QStringLiteral("data-STROOP"));
        QFile file(QDir(fixture.dataDir()).filePath(QStringLiteral("data-STROOP/") + files.front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // 451 line ends: the header plus 450 rows.
        QCOMPARE(file.readAll().count('\n'), 451);
    }

    // %1 in named is replaced by the working folder's canonical path before it is searched for in
    // the report's text.
    void dataFileNotWrittenIsReported_data()
    {
        QTest::addColumn<LostFolder>("setup");
        QTest::addColumn<QString>("named"); // in the report's text; %1 is the working folder
        QTest::newRow("plain file where the task folder goes")
            << LostFolder::TaskFolderIsPlainFile << "\"%1/data-STROOP\"";
        QTest::newRow("working folder removed during the block")
            << LostFolder::WorkingFolderRemoved << "the working folder \"%1\" has been removed";
        QTest::newRow("working folder removed and made again during the block")
            << LostFolder::WorkingFolderRemadeAtItsPath << "the working folder \"%1\" has been removed";
        QTest::newRow("working folder gone when the program started")
            << LostFolder::WorkingFolderGoneAtStart << "the working folder \"%1\" has been removed";
    }

    void dataFileNotWrittenIsReported()
    {
        QFETCH(LostFolder, setup);
        QFETCH(QString, named);
        WindowFixture fixture;
        // The canonical path is taken while the folder still exists, since it would be empty for a
        // missing folder. The report names this path.
        const QString work = QFileInfo(fixture.dataDir()).canonicalFilePath();
        const QString parent = QFileInfo(work).path();
        // Where a path resolved from nothing would have put it.
        const QStringList strayPlaces{parent + QStringLiteral("/data-STROOP"), QStringLiteral("/data-STROOP")};
        QList<bool> strayBefore;
        for (const QString& place : strayPlaces)
            strayBefore << QFileInfo::exists(place);
        // Removes the working folder before the window is made, so the program starts without it.
        if (setup == LostFolder::WorkingFolderGoneAtStart)
            QVERIFY(QDir().rmdir(work));
        start& w = fixture.window();
        toCountdown(w);
        startBlock(w);
        answerTrials(w, 2);
        const QByteArray notAFolder("not a folder\n");
        if (setup == LostFolder::TaskFolderIsPlainFile) {
            // A plain file with the task folder's name keeps the folder from being made.
            QFile file(work + QStringLiteral("/data-STROOP"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(notAFolder) == notAFolder.size());
        }
        if (setup == LostFolder::WorkingFolderRemoved || setup == LostFolder::WorkingFolderRemadeAtItsPath)
            QVERIFY(QDir().rmdir(work)); // the process's current directory: allowed on Linux
        if (setup == LostFolder::WorkingFolderRemadeAtItsPath)
            QVERIFY(QDir().mkdir(work));

        endBlock(w);

        // Exactly one report is shown, with the title for an unwritten file.
        QCOMPARE(fixture.messages.faults(), 1);
        const tk::MessageRecord& report = fixture.messages.messages.front();
        QCOMPARE(report.title, QStringLiteral("The data file of this block was not written"));
        QVERIFY2(report.text.contains(QString(named).replace(QStringLiteral("%1"), work)), qPrintable(report.text));
        // Nothing written anywhere: not into a folder made at its path since,
        // not beside it, not at the root.
        if (setup == LostFolder::TaskFolderIsPlainFile) {
            // The plain file is the only entry left, and its bytes are unchanged.
            QCOMPARE(allEntries(work), QStringList{QStringLiteral("data-STROOP")});
            QCOMPARE(readBytes(work + QStringLiteral("/data-STROOP")), notAFolder);
        } else if (setup == LostFolder::WorkingFolderRemadeAtItsPath) {
            QCOMPARE(allEntries(work), QStringList());
        } else {
            QVERIFY(!QFileInfo::exists(work));
        }
        for (int i = 0; i < strayPlaces.size(); ++i)
            QCOMPARE(QFileInfo::exists(strayPlaces.at(i)), strayBefore.at(i));
        // The run goes on with the next block's instructions.
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));
        QCOMPARE(w.instruc().instructions_lbl().text(), w.StroopInstructions2);
        QVERIFY(!w.is_prac);
    }

    // Moving the working folder during the block does not lose the file. It is written under
    // data-STROOP in the folder's new place, with no report.
    void workingFolderMovedDuringTheBlockGetsTheFile()
    {
        WindowFixture fixture;
        const QString work = QFileInfo(fixture.dataDir()).canonicalFilePath();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString moved = elsewhere.path() + QStringLiteral("/moved lab data");
        start& w = fixture.window();
        toCountdown(w);
        startBlock(w);
        answerTrials(w, 2);
        QVERIFY(QDir().rename(work, moved)); // mv, as a lab member might

        endBlock(w);

        QCOMPARE(fixture.messages.messages.size(), size_t(0));
        const QStringList files = dataFiles(moved, QStringLiteral("data-STROOP"));
        QCOMPARE(files.size(), 1);
        // readCsv gives 3 rows: the header and both answers.
        QCOMPARE(readCsv(moved + QStringLiteral("/data-STROOP/") + files.front()).size(), 3);
        QVERIFY(!QFileInfo::exists(work));
        QVERIFY(QDir().rename(moved, work)); // for the fixture to clean up
    }

    void dataFileWrittenInPartIsReported()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        toCountdown(w);
        startBlock(w);
        answerTrials(w, 2);
        // The file as it would be, written aside, gives the size of its first row.
        QTemporaryDir aside;
        QVERIFY(aside.isValid());
        // The same block is written to a side folder first, to learn the byte length of the header
        // and first row.
        const BlockFileResult whole = writeBlockDataFile(w, QDateTime::currentDateTime(), aside.path());
        QVERIFY2(whole.ok, qPrintable(whole.error));
        const QByteArray full = readBytes(whole.path);
        // Finds the second line end and goes one byte past it. If the header ends at byte 40 and
        // row 1 at byte 95, firstRowEnd is 96.
        const qsizetype firstRowEnd = full.indexOf('\n', full.indexOf('\n') + 1) + 1;
        QVERIFY(firstRowEnd > 0);

        // Past a file-size limit the program gets EFBIG, not a fatal SIGXFSZ:
        // its application object ignores the signal.
        struct sigaction fileSizeSignal = {};
        QVERIFY(sigaction(SIGXFSZ, nullptr, &fileSizeSignal) == 0);
        QVERIFY(fileSizeSignal.sa_handler == SIG_IGN);
        {
            // The limit lets the write stop 5 bytes into row 2. The test is skipped where the
            // limit cannot be lowered. The cap object lives only inside the braces around
            // endBlock.
            const FileSizeCap cap(static_cast<rlim_t>(firstRowEnd + 5)); // the disk fills inside row 2
            if (!cap.active())
                QSKIP("the file size limit cannot be lowered here");
            endBlock(w);
        }

        const QString folder = QFileInfo(fixture.dataDir()).canonicalFilePath() + QStringLiteral("/data-STROOP");
        const QStringList files = allEntries(folder);
        QCOMPARE(files.size(), 1);
        const QString path = folder + u'/' + files.front();
        QVERIFY(files.front().startsWith(QStringLiteral("PRACTICE-STROOP-P07-")));
        // The file keeps exactly the header and the whole first row. The partial second row is not
        // in it.
        QCOMPARE(readBytes(path), full.left(firstRowEnd)); // the header and the whole first row
        QCOMPARE(fixture.messages.faults(), 1);
        const tk::MessageRecord& report = fixture.messages.messages.front();
        QCOMPARE(report.title, QStringLiteral("The data file of this block was written only in part"));
        // The report begins with the kept row count and the file's path. It also carries the
        // system's text for EFBIG.
        const QString kept = QStringLiteral("1 of 2 rows were kept in \"%1\"").arg(path);
        QVERIFY2(report.text.startsWith(kept), qPrintable(report.text));
        QVERIFY2(report.text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(report.text));
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));
    }

    // Each row lists the calls that fail, with the errno they fail with, while the block is
    // written. title gives the expected report, and hidden tells whether the rows end up under a
    // name starting with .zintra-.
    void dataFileFaultsReachTheExperimenter_data()
    {
        QTest::addColumn<QList<CallFault>>("faults");
        QTest::addColumn<QString>("title"); // empty: no report
        QTest::addColumn<bool>("hidden");   // the rows are under the hidden name, not a block name
        // A refused no-replace rename alone gives no report, and the file still gets its block
        // name.
        QTest::newRow("renaming without replacing refused (EPERM)")
            << QList<CallFault>{{Call::RenameNoReplace, EPERM}} << QString() << false;
        QTest::newRow("every way of naming the file refused")
            << QList<CallFault>{{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EPERM}, {Call::OpenAt, EPERM, ".csv"}}
            << QStringLiteral("The data file of this block was left under a hidden temporary name") << true;
        QTest::newRow("the file's sync fails (EIO)")
            << QList<CallFault>{{Call::Fsync, EIO, {}, 1}}
            << QStringLiteral("The data file of this block may be incomplete on disk") << false;
    }

    void dataFileFaultsReachTheExperimenter()
    {
        QFETCH(QList<CallFault>, faults);
        QFETCH(QString, title);
        QFETCH(bool, hidden);
        WindowFixture fixture;
        start& w = fixture.window();
        toCountdown(w);
        startBlock(w);
        answerTrials(w, 2);
        {
            // The calls fail only while failing exists, which is during endBlock.
            const FailingCalls failing(faults);
            endBlock(w);
        }

        const QString folder = QFileInfo(fixture.dataDir()).canonicalFilePath() + QStringLiteral("/data-STROOP");
        const QStringList files = allEntries(folder);
        QCOMPARE(files.size(), 1);
        // In every row the folder holds one file with the header and both rows. Only its name and
        // the report differ.
        QCOMPARE(files.front().startsWith(QStringLiteral(".zintra-")), hidden);
        const QString path = folder + u'/' + files.front();
        QCOMPARE(readCsv(path).size(), 3); // the header and both rows
        QCOMPARE(fixture.messages.faults(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty()) {
            const tk::MessageRecord& report = fixture.messages.messages.front();
            QCOMPARE(report.title, title);
            // The report quotes the path of the file it is about.
            QVERIFY2(report.text.contains(QStringLiteral("\"%1\"").arg(path)), qPrintable(report.text));
        }
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));
        QVERIFY(!w.is_prac);
    }

    void quitDuringABlockWritesNothing()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        toCountdown(w);
        startBlock(w);
        pressResponse(w, 0);
        // The press point is 50, 20 inside the quit button, mapped into the window and sent to the
        // window handle.
        const QPoint corner = w.quitb().mapTo(&w, QPoint(50, 20));
        QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, corner);
        // The quit is recorded once, with code 0. Although one trial was answered, no task folder
        // is made.
        QCOMPARE(fixture.quits.codes, std::vector<int>{0});
        QVERIFY(!QDir(fixture.dataDir()).exists(QStringLiteral("data-STROOP")));
    }
};

ZINTRA_TEST_MAIN(BlockTest)
#include "test_block.moc"
