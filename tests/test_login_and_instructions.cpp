// From the login page to the task page: the identifier check, the first
// block's set-up, the instruction screen and its example display, and the
// set-ups of all six blocks.

#include "app/main_window.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "test_support.h"
#include "trials/presentation.h"
#include "trials/trial_tables.h"

#include <QRegularExpression>

namespace {
// Counts the presses that reach the watched widgets.
class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    // Returning false passes each event on unchanged, so the counter only watches presses and
    // never stops a button from handling them; that lets a test show a press arrived yet changed
    // nothing.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};
} // namespace

// Each test function and each data row builds its own WindowFixture, so no window state carries
// over from one case to the next.
class LoginAndInstructionsTest : public QObject {
    Q_OBJECT

private slots:
    void emptyIdentifierIsRefused()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        // An empty identifier must raise exactly one modal message and leave the window on the
        // login page with no subject, task code, task number or block.
        login(w, QString());
        QCOMPARE(fixture.messages.modals(), 1);
        QCOMPARE(fixture.messages.messages.front().text, QStringLiteral("Please enter an ID to continue"));
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::LoginPage));
        QVERIFY(w.subid.isEmpty() && w.test_type.isEmpty());
        QCOMPARE(w.whattask, 0);
        QVERIFY(!w.is_prac);
        // An empty cond_name shows that no set-up ran, since each set-up checked in blockSetups
        // fills it with 8 or 16 rows.
        QCOMPARE(w.cond_name.size(), 0); // no block was set up
        // Typing an identifier afterwards starts the run as a first press would.
        login(w, QStringLiteral("P01"));
        QCOMPARE(w.subid, QStringLiteral("P01"));
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));
    }

    // Each row holds an identifier that a login which trims, changes case, escapes or caps the
    // length would alter; the last row is longer than QLineEdit's default maxLength of 32767.
    void identifierIsStoredExactly_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("blanks only") << QStringLiteral("   ");
        QTest::newRow("slash and comma") << QStringLiteral("a/b,c");
        QTest::newRow("blanks and case kept") << QStringLiteral("  Mixed Case ");
        QTest::newRow("path-like") << QStringLiteral("../..\\x:y");
        QTest::newRow("long") << QString(500, QLatin1Char('z'));
        QTest::newRow("longer than a line edit's usual limit") << QString(40000, QLatin1Char('y'));
    }

    void identifierIsStoredExactly()
    {
        QFETCH(QString, id);
        WindowFixture fixture;
        start& w = fixture.window();
        login(w, id);
        QCOMPARE(w.subid, id);
        // A non-empty identifier, even one of blanks only, must produce no message of any kind.
        QCOMPARE(fixture.messages.messages.size(), size_t(0));
    }

    void loginPreparesTheStroopPracticeBlock()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        login(w, QStringLiteral("P07"));

        // After login the window must be on the first block: Stroop practice with the task code
        // "kx", task number 1 and practice on.
        QCOMPARE(w.cb, 0);
        QCOMPARE(w.whattask, 1);
        QCOMPARE(w.test_type, QStringLiteral("kx"));
        QVERIFY(w.is_prac);
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));
        // The Stroop table has 16 rows, while the trial data arrays are sized 401 whatever the
        // block.
        QCOMPARE(w.cond_name.size(), 16);
        QCOMPARE(w.randarray.size(), 16);
        QCOMPARE(w.data_trial_rt.size(), 401);
        QCOMPARE(w.data_condition.size(), 401);
        // The test requires randarray to hold ascending values straight after set-up.
        QVERIFY(std::is_sorted(w.randarray.values().begin(), w.randarray.values().end()));

        // The reference table is built on a fresh state with the window's colour names copied in,
        // so its rows use the same names as the window's rows.
        ExperimentState fresh;
        fresh.colorRedName = w.colorRedName;
        fresh.colorBlueName = w.colorBlueName;
        sizeBlockColumns(fresh, 15);
        fillStroopTable(fresh);
        QStringList expected = tableRows(fresh);
        QStringList shown = tableRows(w);
        // Sorting both lists compares the rows as a multiset: login may produce any row order, but
        // it must produce the same rows the same number of times.
        expected.sort();
        shown.sort();
        QCOMPARE(shown, expected);

        // What the instructions page shows, in the shipped texts.
        instruc_disp& screen = w.instruc();
        QCOMPARE(screen.instructions_lbl().text(), w.StroopInstructions1);
        QCOMPARE(screen.instr_lbl(0).text(), w.StroopTopInstructionLabel);
        QCOMPARE(screen.instr_lbl(1).text(), w.StroopLeftInstructionLabel);
        QCOMPARE(screen.instr_lbl(2).text(), w.StroopRightInstructionLabel);
        QCOMPARE(screen.Button1().caption(), w.startPracPrompt);
        QCOMPARE(w.task_disp1().Button2().caption(), w.startPracPrompt);
        // A practice block starts with the progress bar full at its maximum of 30.
        QCOMPARE(w.ProgressBar1().maximum(), 30);
        QCOMPARE(w.ProgressBar1().realValue(), 30.0);

        stim_disp& example = screen.stim_disp1();
        // The example is a conflict trial: the word RED drawn in blue, with a RED option in blue
        // and a BLUE option in red.
        QCOMPARE(example.stimword_lbl().text(), QStringLiteral("RED"));
        QCOMPARE(example.stimword_lbl().textColor(), QColor(0x00, 0x00, 0xFF));
        QVERIFY(example.stimword_lbl().alignment() & Qt::AlignHCenter);
        QCOMPARE(example.resp_but(0).text(), QStringLiteral("RED"));
        QCOMPARE(example.resp_but(0).textColor(), QColor(0x00, 0x00, 0xFF));
        QCOMPARE(example.resp_but(1).text(), QStringLiteral("BLUE"));
        QCOMPARE(example.resp_but(1).textColor(), QColor(0xFF, 0x00, 0x00));
        QVERIFY(example.fb1().isVisibleTo(&example));
        QCOMPARE(example.fb1().left_fb().text(), QStringLiteral("\u2717"));
        QCOMPARE(example.fb1().right_fb().text(), QStringLiteral("\u2713"));
        QCOMPARE(w.trial + w.counter + w.score, 0);
    }

    void confirmAndReviewKeepTheBlock()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        login(w, QStringLiteral("P07"));
        // The row order is captured once after login and compared after three round trips, so
        // neither the start button nor the instructions button may run the set-up again.
        const QStringList order = tableRows(w);

        for (int round = 0; round < 3; ++round) {
            w.instruc().Button1().click();
            QCOMPARE(w.PagePanel1().currentIndex(), int(start::TaskPage));
            // Only the start and instructions buttons show on the task page; the stimulus display
            // and clock stay hidden until the block is started.
            QVERIFY(w.task_disp1().Button2().isVisibleTo(&w.task_disp1()));
            QVERIFY(w.task_disp1().instr_but().isVisibleTo(&w.task_disp1()));
            QVERIFY(!w.task_disp1().stim_disp1().isVisibleTo(&w.task_disp1()));
            QVERIFY(!w.clock_disp().isVisibleTo(&w.task_disp1()));
            QCOMPARE(w.score_lbl().text(), QStringLiteral("0"));
            QCOMPARE(w.ProgressBar1().realValue(), 30.0);
            // The countdown timer is expected to stay in mode 0 after the task page opens.
            QCOMPARE(w.task_disp1().countd_tmr().mode(), 0);

            w.task_disp1().instr_but().click();
            QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));
            QCOMPARE(w.instruc().instructions_lbl().text(), w.StroopInstructions1);
        }
        QCOMPARE(tableRows(w), order); // no reshuffle
        QVERIFY(w.is_prac);
    }

    void exampleDisplayIgnoresPresses()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        // The window must be exposed before the presses below, so that they reach the mapped
        // buttons.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        login(w, QStringLiteral("P07"));
        stim_disp& example = w.instruc().stim_disp1();
        PressCounter delivered;
        example.resp_but(0).installEventFilter(&delivered);
        example.resp_but(1).installEventFilter(&delivered);

        // The loop makes two passes, with is_task_block false and then true, so the example must
        // stay inert both before and after the first task block.
        for (bool afterFirstBlock : {false, true}) {
            w.is_task_block = afterFirstBlock;
            // Pending events are processed first, so that any reaction to the flag change happens
            // before the presses.
            QCoreApplication::processEvents();
            for (int side : {0, 1})
                pressOn(example.resp_but(side));
            // The counter is cumulative, with two presses per pass, so it reads 2 after the first
            // pass and 4 after the second; because the presses are seen to arrive, the unchanged
            // state below shows the display ignored them.
            QCOMPARE(delivered.presses, afterFirstBlock ? 4 : 2); // the presses did arrive
            QVERIFY(example.resp_but(0).isEnabled());
            QVERIFY(example.resp_but(1).isEnabled());
            QVERIFY(example.fb1().isVisibleTo(&example));
            QCOMPARE(example.fb1().left_fb().text(), QStringLiteral("\u2717"));
            QCOMPARE(example.fb1().left_fb().textColor(), QColor(0xFF, 0x26, 0x00));
            QCOMPARE(w.score, 0);
            QCOMPARE(w.trial, 0);
            QCOMPARE(w.counter, 0);
            // The feedback timer must also stay in mode 0, so no press starts feedback.
            QCOMPARE(w.task_disp1().fb_tmr().mode(), 0);
        }
    }

    // What makes a practice block a practice block, for all six set-ups.
    void blockSetups_data()
    {
        // The setup column indexes the set-up table in blockSetups, and the data rows follow that
        // table's order; Stroop and Flanker blocks have 16 rows and Simon blocks 8.
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("practice");
        QTest::addColumn<int>("rows");
        QTest::newRow("Stroop practice") << 0 << "kx" << true << 16;
        QTest::newRow("Stroop test") << 1 << "kx" << false << 16;
        QTest::newRow("Flanker practice") << 2 << "fl" << true << 16;
        QTest::newRow("Flanker test") << 3 << "fl" << false << 16;
        QTest::newRow("Simon practice") << 4 << "sm" << true << 8;
        QTest::newRow("Simon test") << 5 << "sm" << false << 8;
    }

    void blockSetups()
    {
        QFETCH(int, setup);
        QFETCH(QString, code);
        QFETCH(bool, practice);
        QFETCH(int, rows);
        WindowFixture fixture;
        start& w = fixture.window();
        // The keys are scripted so that the test can count draws and reseeds made during set-up.
        ScriptedKeys keys({50, 3, 99, 3, 0, 100});
        // is_prac is preset to the opposite of the expected value, so the check further down
        // proves the set-up writes the flag itself.
        w.is_prac = !practice;
        // test_type is preset because the set-ups leave it untouched, as the last checks confirm.
        w.test_type = code;
        // The member-function pointer table is indexed by setup: even entries are practice set-ups
        // and odd entries are test set-ups.
        void (start::*setups[])() = {&start::init_morvane_prac, &start::init_morvane, &start::init_flank_prac,
                                     &start::init_flank, &start::init_simon_prac, &start::init_simon};
        (w.*setups[setup])();

        const QString instructions[] = {w.StroopInstructions1, w.StroopInstructions2, w.FlankerInstructions1,
                                        w.FlankerInstructions2, w.SimonInstructions1, w.SimonInstructions2};
        // The instruction texts hold one entry per set-up, while the label arrays hold one entry
        // per task and are indexed by setup / 2; setup 3 (Flanker test), for example, reads index
        // 1, the Flanker labels.
        const QString tops[] = {w.StroopTopInstructionLabel, w.FlankerTopInstructionLabel, w.SimonTopInstructionLabel};
        const QString lefts[] = {w.StroopLeftInstructionLabel, w.FlankerLeftInstructionLabel,
                                 w.SimonLeftInstructionLabel};
        const QString rights[] = {w.StroopRightInstructionLabel, w.FlankerRightInstructionLabel,
                                  w.SimonRightInstructionLabel};
        QCOMPARE(w.is_prac, practice);
        QCOMPARE(w.ProgressBar1().maximum(), practice ? 30 : 90);
        QCOMPARE(w.ProgressBar1().realValue(), practice ? 30.0 : 90.0);
        QCOMPARE(w.task_disp1().Button2().caption(), practice ? w.startPracPrompt : w.startTaskPrompt);
        // On test blocks the instructions button asks for understanding, and the task page's
        // button uses the start-task prompt.
        QCOMPARE(w.instruc().Button1().caption(), practice ? w.startPracPrompt : w.startUnderstandPrompt);
        QCOMPARE(w.instruc().instructions_lbl().text(), instructions[setup]);
        QCOMPARE(w.instruc().instr_lbl(0).text(), tops[setup / 2]);
        QCOMPARE(w.instruc().instr_lbl(1).text(), lefts[setup / 2]);
        QCOMPARE(w.instruc().instr_lbl(2).text(), rights[setup / 2]);
        QCOMPARE(w.cond_name.size(), rows);
        QCOMPARE(w.randarray.size(), rows);
        // The set-up must draw once per table row and reseed exactly once.
        QCOMPARE(keys.draws, rows);
        QCOMPARE(keys.reseeds, 1);
        QCOMPARE(w.data_trialScore.size(), 401);
        QCOMPARE(w.test_type, code); // set-ups leave the task code alone
        // The set-ups are called directly, without a login, so the window staying on the login
        // page shows that a set-up switches no page.
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::LoginPage)); // and select no page
    }

    // The shipped captions under the example display say which option is
    // correct by the rule the program scores, and "left" and "right" in
    // them only ever name directions.
    void shippedExampleCaptionsMatchTheirExamples_data()
    {
        QTest::addColumn<int>("setup");
        QTest::newRow("Stroop") << 0;
        QTest::newRow("Flanker") << 2;
        QTest::newRow("Simon") << 4;
    }

    void shippedExampleCaptionsMatchTheirExamples()
    {
        QFETCH(int, setup);
        WindowFixture fixture;
        start& w = fixture.window();
        w.test_type = setup == 0 ? QStringLiteral("kx") : setup == 2 ? QStringLiteral("fl") : QStringLiteral("sm");
        // The null slots keep the indices aligned with the other tables, and only setups 0, 2 and
        // 4 are ever used here.
        void (start::*setups[])() = {&start::init_morvane_prac, nullptr, &start::init_flank_prac, nullptr,
                                     &start::init_simon_prac};
        (w.*setups[setup])();
        stim_disp& example = w.instruc().stim_disp1();
        const QString stimulus = example.stimword_lbl().text();
        const QString options[2] = {example.resp_but(0).text(), example.resp_but(1).text()};

        // The table row the example shows, and its answer.
        std::int64_t row = -1;
        for (std::int64_t r = 0; r < w.cond_name.size(); ++r) {
            const ColourKeyEffect stim = stimulusColourKey(w.stimcolor[r], w);
            // A stimulus key without a colour compares as a default QColor, and alignment is
            // checked only when the key carries one.
            const bool sameStimulus = w.stimword[r] == stimulus
                                      && stim.colour.value_or(QColor()) == example.stimword_lbl().textColor()
                                      && (!stim.align || bool(example.stimword_lbl().alignment() & *stim.align));
            const bool sameOptions =
                w.resp1word[r] == options[0] && w.resp2word[r] == options[1]
                && optionColourKey(w.resp1color[r], w).colour == example.resp_but(0).textColor()
                && optionColourKey(w.resp2color[r], w).colour == example.resp_but(1).textColor();
            if (sameStimulus && sameOptions)
                row = r;
        }
        QVERIFY2(row >= 0, "the example is a trial of the task's own table");
        // An answer of "R1" marks the first option as correct (index 0); any other value marks the
        // second.
        const int correct = w.answer[row] == QLatin1String("R1") ? 0 : 1;

        const QString captions[2] = {w.instruc().instr_lbl(1).text(), w.instruc().instr_lbl(2).text()};
        QVERIFY2(captions[correct].startsWith(QStringLiteral("Correct:")), qPrintable(captions[correct]));
        QVERIFY2(captions[1 - correct].startsWith(QStringLiteral("Wrong:")), qPrintable(captions[1 - correct]));

        // Every word that comes just before "left" or "right" must be "point" or "points", so
        // "points left" passes but "button right" fails.
        const QRegularExpression sideWord(QStringLiteral("(\\S+)\\s+(left|right)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
        for (const QString& caption : {w.instruc().instr_lbl(0).text(), captions[0], captions[1]}) {
            // The top label and both captions must also never use "left:" or "right:" as a
            // heading.
            QVERIFY2(!caption.contains(QRegularExpression(QStringLiteral("\\b(left|right)\\s*:"),
                                                          QRegularExpression::CaseInsensitiveOption)),
                     qPrintable(caption));
            for (auto m = sideWord.globalMatch(caption); m.hasNext();) {
                const QString before = m.next().captured(1);
                QVERIFY2(before == QLatin1String("points") || before == QLatin1String("point"), qPrintable(caption));
            }
        }

        auto direction = [](const QString& arrow) {
            // Any arrow other than kArrowLeft is read as pointing right.
            return arrow == kArrowLeft ? QStringLiteral("points left") : QStringLiteral("points right");
        };
        switch (setup) {
        case 0: { // the correct caption names the ink, the wrong one does not call it the wrong word
            // The ink name comes from the display colour: kShownBlue gives the blue name and any
            // other colour gives the red name, while "other" is the remaining name.
            const QString ink = example.stimword_lbl().textColor() == kShownBlue ? w.colorBlueName : w.colorRedName;
            const QString other = ink == w.colorBlueName ? w.colorRedName : w.colorBlueName;
            QVERIFY2(captions[correct].contains(QStringLiteral("ink is ") + ink.toLower()), qPrintable(captions[correct]));
            QVERIFY(!captions[1 - correct].contains(QStringLiteral("ink is ") + other.toLower()));
            break;
        }
        // mid(2, 1) takes the middle character of a five-arrow option; for the option l+l+r+l+l
        // that is r, so its caption must contain "points right".
        case 2: // each caption tells where the middle arrow of its own option points
            for (int side : {0, 1})
                QVERIFY2(captions[side].contains(direction(options[side].mid(2, 1))), qPrintable(captions[side]));
            break;
        default: // both tell where the arrow points
            // In the Simon case both captions must name the direction of the single stimulus
            // arrow.
            for (int side : {0, 1})
                QVERIFY2(captions[side].contains(direction(stimulus)), qPrintable(captions[side]));
            break;
        }
    }

    void exampleTrials_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("stimulus");
        QTest::addColumn<QColor>("stimulusColour");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QColor>("optionColour");
        QTest::addColumn<bool>("leftAligned");
        // Only Flanker and Simon blocks are listed, and practice and test must show the same
        // example.
        const QColor blue(0x00, 0x00, 0xFF);
        const QColor white(0xFF, 0xFF, 0xFF);
        const QString l = kArrowLeft;
        const QString r = kArrowRight;
        QTest::newRow("Flanker practice") << 2 << (l + l + r + l + l) << blue << (l + l + r + l + l)
                                          << (r + r + l + r + r) << blue << false;
        QTest::newRow("Flanker test") << 3 << (l + l + r + l + l) << blue << (l + l + r + l + l)
                                      << (r + r + l + r + r) << blue << false;
        QTest::newRow("Simon practice") << 4 << l << white << "RIGHT" << "LEFT" << white << true;
        QTest::newRow("Simon test") << 5 << l << white << "RIGHT" << "LEFT" << white << true;
    }

    void exampleTrials()
    {
        QFETCH(int, setup);
        QFETCH(QString, stimulus);
        QFETCH(QColor, stimulusColour);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QColor, optionColour);
        QFETCH(bool, leftAligned);
        // The fixture is built without a language file, so this test shows that the example
        // display comes from the set-up alone and not from any loaded text.
        WindowFixture fixture(std::nullopt, WindowFixture::Resources::WithoutFile); // no texts at all
        start& w = fixture.window();
        // Setups below 4 get "fl" and the rest get "sm"; entries 0 and 1 of the table are never
        // reached by these rows.
        w.test_type = setup < 4 ? QStringLiteral("fl") : QStringLiteral("sm");
        void (start::*setups[])() = {&start::init_morvane_prac, &start::init_morvane, &start::init_flank_prac,
                                     &start::init_flank, &start::init_simon_prac, &start::init_simon};
        (w.*setups[setup])();
        stim_disp& example = w.instruc().stim_disp1();
        QCOMPARE(example.stimword_lbl().text(), stimulus);
        QCOMPARE(example.stimword_lbl().textColor(), stimulusColour);
        // Only the Simon example is left-aligned.
        QCOMPARE(bool(example.stimword_lbl().alignment() & Qt::AlignLeft), leftAligned);
        QCOMPARE(example.resp_but(0).text(), left);
        QCOMPARE(example.resp_but(1).text(), right);
        QCOMPARE(example.resp_but(0).textColor(), optionColour);
        QCOMPARE(example.resp_but(1).textColor(), optionColour);
        // Without a language file the texts are empty and the design texts gone.
        QVERIFY(w.instruc().instructions_lbl().text().isEmpty());
        QVERIFY(w.instruc().Button1().caption().isEmpty());
        QVERIFY(w.task_disp1().Button2().caption().isEmpty());
    }
};

ZINTRA_TEST_MAIN(LoginAndInstructionsTest)
#include "test_login_and_instructions.moc"
