// A whole run as a participant goes through it: login, the six blocks in
// the task order Stroop, Flanker, Simon, and the finish page; every block
// driven by fired ticks, real presses and a hand-moved clock, every data
// file read back.

#include "app/main_window.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "test_support.h"
#include "trials/trial_tables.h"

#include <QDir>

#include <cmath>

namespace {
// One block of the run as this test drives it and expects to find it afterwards.
struct BlockPlan {
    const char* code;
    bool practice;
    std::int64_t whattask; // while the block runs
    const char* folder;
    const char* filePrefix;
    // Responses given in the block; its data file must hold exactly this many rows under the
    // header.
    int answers;
};

// The six blocks in run order; whattask rises by one after each test block, so a practice block
// runs with the value the test block before it left.
const BlockPlan kRun[] = {
    {"kx", true, 1, "data-STROOP", "PRACTICE-STROOP-", 5},
    {"kx", false, 2, "data-STROOP", "STROOP-", 18},
    {"fl", true, 2, "data-FLANKER", "PRACTICE-FLANKER-", 4},
    {"fl", false, 3, "data-FLANKER", "FLANKER-", 17},
    {"sm", true, 3, "data-SIMON", "PRACTICE-SIMON-", 3},
    {"sm", false, 4, "data-SIMON", "SIMON-", 9},
};

// The full path of the one file in folder whose name starts with prefix, or an empty string when
// there are none or several.
QString onlyFile(const QString& dir, const QString& folder, const QString& prefix)
{
    QStringList files;
    for (const QString& f : QDir(QDir(dir).filePath(folder)).entryList(QDir::Files))
        if (f.startsWith(prefix))
            files << f;
    return files.size() == 1 ? QDir(dir).filePath(folder + u'/' + files.front()) : QString();
}
} // namespace

class WholeRunTest : public QObject {
    Q_OBJECT

private slots:
    void sixBlocksThenTheFinishPage()
    {
        WindowFixture fixture;
        ManualClock clock;
        ScriptedKeys keys({9}); // equal keys: every pass shows the table in its written order
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        task_disp& page = w.task_disp1();

        // The participant code holds a comma; every row must still have 25 cells, with the code
        // whole in cell 2.
        login(w, QStringLiteral("P,07"));

        for (const BlockPlan& block : kRun) {
            QCOMPARE(w.test_type, QString::fromLatin1(block.code));
            QCOMPARE(w.is_prac, block.practice);
            QCOMPARE(w.whattask, block.whattask);
            QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));

            w.instruc().Button1().click();
            page.Button2().click();
            // Three countdown ticks start the block; practice blocks run 30 seconds on the block
            // clock and test blocks 90.
            for (int i = 0; i < 3; ++i)
                page.countd_tmr().fire();
            QCOMPARE(w.taskcountdown, block.practice ? 30 : 90);

            for (int i = 0; i < block.answers; ++i) {
                // What the participant sees follows the table's colour keys.
                tk::Label& stim = page.stim_disp1().stimword_lbl();
                // Flanker stimuli are drawn in pure blue, and a Simon stimulus is aligned to the
                // side its table row names.
                if (w.test_type == QLatin1String("fl"))
                    QCOMPARE(stim.textColor(), QColor(0x00, 0x00, 0xFF));
                if (w.test_type == QLatin1String("sm"))
                    QCOMPARE(stim.alignment() & Qt::AlignHorizontal_Mask,
                             w.stimcolor[w.counter] == QLatin1String("LEFT") ? Qt::AlignLeft : Qt::AlignRight);
                // The clock counts in microseconds. Answer i comes 250 ms plus i ms plus half a
                // microsecond after the trial shows, so the third answer's RT in cell 13 is
                // 252.0005 ms.
                clock.advance(250'000 + 1'000 * i + 0.5);
                // Index 0 presses the first option and 1 the second.
                const int right = w.answer[w.counter] == QLatin1String("R1") ? 0 : 1;
                pressResponse(w, i % 3 == 2 ? 1 - right : right); // every third answer wrong
                clock.advance(300'000);
                page.fb_tmr().fire();
            }
            // Ticks lower taskcountdown as they fire, so the count is copied first.
            const std::int64_t ticks = w.taskcountdown;
            for (std::int64_t t = 0; t < ticks; ++t)
                page.task_countdown().fire();

            // The block's file, read back.
            const QString path = onlyFile(fixture.dataDir(), QString::fromLatin1(block.folder),
                                          QString::fromLatin1(block.filePrefix) + QStringLiteral("P,07-"));
            QVERIFY2(!path.isEmpty(), block.filePrefix);
            const QList<QStringList> rows = readCsv(path);
            // A header plus one row per answer.
            QCOMPARE(rows.size(), block.answers + 1);
            for (const QStringList& row : rows)
                QCOMPARE(row.size(), 25);
            std::int64_t score = 0;
            for (int i = 0; i < block.answers; ++i) {
                const QStringList& row = rows[i + 1];
                const bool correct = i % 3 != 2;
                // The score rises by one for a right answer and falls by one for a wrong one: 1,
                // 2, 1 after the first three.
                score += correct ? 1 : -1;
                QCOMPARE(row[2], QStringLiteral("P,07"));
                QCOMPARE(row[3], QString::number(i + 1));
                QCOMPARE(row[12], correct ? QStringLiteral("1") : QStringLiteral("0"));
                QCOMPARE(row[13].toDouble(), (250'000 + 1'000 * i + 0.5) / 1000.0);
                QCOMPARE(row[14], QString::number(score));
                QCOMPARE(row[15], rows.last()[14]); // the final score on every row
                QCOMPARE(row[24], QStringLiteral("0"));
            }
            if (QLatin1String(block.code) == QLatin1String("sm") && block.practice) {
                // Three answers in written order: no FullyCongruent and no
                // StimIncongruentRespCongruent trial.
                QCOMPARE(rows[1][16], QStringLiteral("NaN"));
                QCOMPARE(rows[1][17], QStringLiteral("0"));
                QCOMPARE(rows[1][22], QStringLiteral("NaN"));
                QVERIFY(rows[1][18] != QLatin1String("NaN"));
            }
            if (QLatin1String(block.code) == QLatin1String("fl"))
                QVERIFY(rows[1][5].contains(kArrowLeft) || rows[1][5].contains(kArrowRight));
        }

        QCOMPARE(w.PagePanel1().currentIndex(), int(start::FinishPage));
        QCOMPARE(w.whattask, 4);
        QCOMPARE(w.test_type, QStringLiteral("sm"));
        QCOMPARE(fixture.messages.messages.size(), size_t(0));
        // entryList sorts by name, hence FLANKER, SIMON, STROOP.
        QCOMPARE(QDir(fixture.dataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{"data-FLANKER", "data-SIMON", "data-STROOP"}));

        w.finBut().click();
        // The finish button quits exactly once, with code 0.
        QCOMPARE(fixture.quits.codes, std::vector<int>{0});
    }

    void flankerWithoutColourWordsShowsRed()
    {
        // With WithoutFile resources the Flanker trial must draw its stimulus and both options in
        // red.
        WindowFixture fixture(std::nullopt, WindowFixture::Resources::WithoutFile);
        start& w = fixture.window();
        w.test_type = QStringLiteral("fl");
        w.init_flank_prac();
        w.refresh_trial();
        stim_disp& live = w.task_disp1().stim_disp1();
        for (tk::Label* l : {&live.stimword_lbl(), &live.resp_but(0), &live.resp_but(1)})
            QCOMPARE(l->textColor(), QColor(0xFF, 0x00, 0x00));
    }

    void failedDataFileIsReportedAndTheRunGoesOn()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        // A plain file stands where the Stroop data folder would be made, so writing the block
        // file fails.
        QFile blocker(QDir(fixture.dataDir()).filePath(QStringLiteral("data-STROOP")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        toCountdown(w);
        startBlock(w);
        endBlock(w);
        // Exactly one fault is reported, and its message names the folder.
        QCOMPARE(fixture.messages.faults(), 1);
        QVERIFY(fixture.messages.messages.front().text.contains(QStringLiteral("data-STROOP")));
        // The run goes on to the Stroop test block.
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::InstructionsPage));
        QCOMPARE(w.whattask, 2);
        QVERIFY(!w.is_prac);
    }
};

ZINTRA_TEST_MAIN(WholeRunTest)
#include "test_whole_run.moc"
