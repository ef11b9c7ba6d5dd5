// The main window as the participant first meets it: its controls and
// pages, the state after opening, the placement on the screen and the three
// ways to quit.

#include "app/korvath_zintra.h"
#include "app/main_window.h"
#include "app/screen_layout.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// Gives the centre of a control in the window's own coordinates, the form childAt needs to find
// which widget is topmost at that point.
QPoint centreInWindow(start& w, QWidget& control)
{
    return control.mapTo(&w, control.rect().center());
}

// QFont reports pixelSize -1 for a font sized in points, so the comparisons with this value pass
// only where a size was set in pixels.
int pixelSize(const QWidget& w)
{
    return w.font().pixelSize();
}
} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A default-constructed state has an answer column of 16 empty cells, while every other listed
    // column has no rows and all flags are off.
    void stateStartsEmpty()
    {
        const ExperimentState s;
        QCOMPARE(s.answer.size(), 16);
        for (const QString& a : s.answer.values())
            QVERIFY(a.isEmpty());
        for (auto size : {s.cond_name.size(), s.stimword.size(), s.randarray.size(), s.data_condition.size(),
                          s.data_trial_rt.size(), s.data_trial_acc.size()})
            QCOMPARE(size, 0);
        QVERIFY(s.subid.isEmpty() && s.test_type.isEmpty() && s.colorRedName.isEmpty());
        QVERIFY(!s.is_prac && !s.is_task_block);
        // The seven counters are checked through their sum, which must come to 0.
        QCOMPARE(s.countdown + s.cb + s.whattask + s.trial + s.counter + s.score + s.taskcountdown, 0);
    }

    // The fixture's window() and start::instance() lead to the same object, and so does the task
    // page reached through either.
    void accessorReturnsOneWindow()
    {
        WindowFixture fixture;
        start& first = fixture.window();
        QCOMPARE(&start::instance(), &first);
        QCOMPARE(&first.task_disp1(), &start::instance().task_disp1());
    }

    void stateAfterOpening()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        // Opening sets the countdown to 3 but leaves all three timers in mode 0, with periods of
        // 1000, 1000 and 300.
        QCOMPARE(w.countdown, 3);
        QVERIFY(!w.is_task_block);
        QCOMPARE(w.task_disp1().countd_tmr().mode(), 0);
        QCOMPARE(w.task_disp1().task_countdown().mode(), 0);
        QCOMPARE(w.task_disp1().fb_tmr().mode(), 0);
        QCOMPARE(w.task_disp1().task_countdown().period(), 1000);
        QCOMPARE(w.task_disp1().countd_tmr().period(), 1000);
        QCOMPARE(w.task_disp1().fb_tmr().period(), 300);
        QCOMPARE(App().time1, 0.0);
        QCOMPARE(App().time3, 0.0);

        QCOMPARE(w.windowTitle(), QStringLiteral("Korvath Task"));
        QVERIFY(w.isFullScreen());
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::LoginPage));
        QCOMPARE(w.vers().text(), QStringLiteral("Zintra task, v2.0.0.49"));

        // The countdown label is hidden within the task page but already reads "3", the same as
        // the countdown value.
        QVERIFY(!w.clock_disp().isVisibleTo(&w.task_disp1()));
        QCOMPARE(w.clock_disp().text(), QStringLiteral("3"));
        QCOMPARE(w.clock_disp().textColor(), QColor(Qt::white));
        QCOMPARE(pixelSize(w.clock_disp()), 200);
        QVERIFY(w.clock_disp().font().bold());
        QCOMPARE(w.score_lbl().textColor(), QColor(Qt::white));
        QCOMPARE(pixelSize(w.score_lbl()), 40);
        QCOMPARE(pixelSize(w.finMsg()), 50);
        QVERIFY(w.finMsg().font().bold());
        QCOMPARE(w.score_lbl1().textColor(), QColor(0xCA, 0xCA, 0xCA));
    }

    // All six buttons, from the login, instruction, task and finish screens, share one style: 20
    // px, bold, black text.
    void openingStylesEveryControl()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        auto& login = w.login_container1();
        for (tk::Button* b : {&w.finBut(), &login.button1(), &login.button2(), &w.instruc().Button1(),
                              &w.task_disp1().Button2(), &w.task_disp1().instr_but()}) {
            QCOMPARE(pixelSize(*b), 20);
            QVERIFY(b->font().bold());
            QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(Qt::black));
        }
        QCOMPARE(pixelSize(login.textfield2()), 23);
        QVERIFY(!login.textfield2().font().bold());
        QCOMPARE(w.instruc().instructions_lbl().textColor(), QColor(Qt::white));
        QCOMPARE(pixelSize(w.instruc().instructions_lbl()), 25);
        for (int i : {0, 1, 2}) {
            QCOMPARE(pixelSize(w.instruc().instr_lbl(i)), 12);
            QCOMPARE(w.instruc().instr_lbl(i).textColor(), QColor(Qt::white));
        }
        // Both copies of the stimulus panel, on the instruction screen and on the task page, must
        // show the same sizes for the word, the two responses and the two feedback marks.
        for (stim_disp* panel : {&w.instruc().stim_disp1(), &w.task_disp1().stim_disp1()}) {
            for (tk::Label* l : {&panel->stimword_lbl(), &panel->resp_but(0), &panel->resp_but(1)}) {
                QCOMPARE(pixelSize(*l), 80);
                QVERIFY(l->font().bold());
            }
            for (tk::Label* mark : {&panel->fb1().left_fb(), &panel->fb1().right_fb()}) {
                QCOMPARE(pixelSize(*mark), 50);
                QVERIFY(mark->font().bold());
            }
        }
    }

    // centredStart gives (screen - panel) / 2 with the remainder dropped toward zero. For example
    // 1365 - 1000 = 365 gives 182, 797 - 1000 = -203 gives -101 and not -102, and 999 - 1000 = -1
    // gives 0.
    void centringArithmetic_data()
    {
        QTest::addColumn<qint64>("screen");
        QTest::addColumn<qint64>("panel");
        QTest::addColumn<qint64>("start");
        QTest::newRow("1920 wide") << qint64(1920) << qint64(1000) << qint64(460);
        QTest::newRow("1080 high") << qint64(1080) << qint64(800) << qint64(140);
        QTest::newRow("1366 wide") << qint64(1366) << qint64(1000) << qint64(183);
        QTest::newRow("768 high, above the top") << qint64(768) << qint64(800) << qint64(-16);
        QTest::newRow("1365: odd half dropped") << qint64(1365) << qint64(1000) << qint64(182);
        QTest::newRow("797: toward zero") << qint64(797) << qint64(1000) << qint64(-101);
        QTest::newRow("999: zero, not -1") << qint64(999) << qint64(1000) << qint64(0);
        QTest::newRow("799 high: zero") << qint64(799) << qint64(800) << qint64(0);
        QTest::newRow("800 wide") << qint64(800) << qint64(1000) << qint64(-100);
        QTest::newRow("600 high") << qint64(600) << qint64(800) << qint64(-100);
    }

    void centringArithmetic()
    {
        QFETCH(qint64, screen);
        QFETCH(qint64, panel);
        QFETCH(qint64, start);
        QCOMPARE(centredStart(screen, panel), start);
    }

    // The quit button sits flush with the top-right corner of the first screen at 100×46, so for a
    // 1920-wide screen its left edge is 1820. The 1000×800 page panel is centred by the same
    // arithmetic as above.
    void placedOnTheMainScreen()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        const QRect screen = QGuiApplication::screens().at(0)->geometry();
        QCOMPARE(quitCornerLeft(1920, 100), qint64(1820));
        QCOMPARE(w.quitb().pos(), QPoint(screen.width() - 100, screen.top()));
        QCOMPARE(w.quitb().size(), QSize(100, 46));
        QCOMPARE(w.PagePanel1().pos(), QPoint(int(centredStart(screen.width(), 1000)),
                                              int(centredStart(screen.height(), 800))));
        QCOMPARE(w.PagePanel1().size(), QSize(1000, 800));
    }

    void designPlaces()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        const QPoint panel = w.PagePanel1().pos();
        // Subtracts the panel's actual on-screen offset and adds (79, 58), the panel's place in
        // the design, so the expected points hold on any screen size.
        auto at = [&](QWidget& c) { return c.mapTo(&w, QPoint(0, 0)) - panel + QPoint(79, 58); };
        // Window design coordinates, with the panel at its design place.
        QCOMPARE(at(w.task_disp1()), QPoint(124, 240));
        QCOMPARE(at(w.clock_disp()), QPoint(479, 348));
        QCOMPARE(at(w.instruc()), QPoint(87, 95));
        QCOMPARE(at(w.score_lbl()), QPoint(959, 95));
        QCOMPARE(at(w.ProgressBar1()), QPoint(124, 121));
        QCOMPARE(at(w.finBut()), QPoint(519, 329));
        QCOMPARE(at(w.login_container1()), QPoint(449, 401));
        QCOMPARE(at(w.vers1()), QPoint(99, 833));
        // The countdown digits sit in the middle of the task page.
        QCOMPARE(w.clock_disp().geometry().center(), w.task_disp1().rect().center());
        // The feedback strip's right pair follows the strip's width.
        fb& strip = w.task_disp1().stim_disp1().fb1();
        // The strip is 880 wide, so its right mark and oval start at 880 - 80 = 800.
        QCOMPARE(strip.geometry(), QRect(10, 119, 880, 80));
        QCOMPARE(strip.right_fb().geometry(), QRect(800, 0, 80, 80));
        QCOMPARE(strip.OvalR().geometry(), QRect(800, 0, 80, 80));
        QCOMPARE(strip.left_fb().geometry(), QRect(0, 0, 80, 80));
        QCOMPARE(w.instruc().instr_lbl(0).geometry(), QRect(292, 256, 400, 20));
        QCOMPARE(w.instruc().instr_lbl(1).geometry(), QRect(42, 612, 400, 20));
        QCOMPARE(w.instruc().instr_lbl(2).geometry(), QRect(533, 612, 400, 20));
    }

    // Each of the four pages shows only its own controls, and the quit button stays visible and
    // topmost at its centre whatever page is selected.
    void onlyTheSelectedPageShows()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        const QList<QList<QWidget*>> pages = {
            {&w.vers(), &w.login_container1(), &w.vers1()},
            {&w.instruc()},
            {&w.task_disp1(), &w.score_lbl(), &w.ProgressBar1(), &w.score_lbl1(), &w.score_lbl2()},
            {&w.finMsg(), &w.finBut()},
        };
        for (int selected = 0; selected < 4; ++selected) {
            w.PagePanel1().setCurrentIndex(selected);
            // Lets pending events run after the page switch, before visibility and hit-testing are
            // checked.
            QCoreApplication::processEvents();
            for (int page = 0; page < 4; ++page)
                for (QWidget* c : pages[page])
                    QCOMPARE(c->isVisible(), page == selected);
            QVERIFY(w.quitb().isVisible());
            // Nothing lies above the quit corner.
            QCOMPARE(w.childAt(centreInWindow(w, w.quitb())), &w.quitb());
        }
    }

    // Of the two stimulus panels, only the instruction screen's copy sits in a container named
    // "_start._wrapper_instruc", so that name tells the two apart.
    void examplePanelIsKnownByItsContainer()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QCOMPARE(w.instruc().stim_disp1().parentWidget()->objectName(), QStringLiteral("_start._wrapper_instruc"));
        QVERIFY(w.task_disp1().stim_disp1().parentWidget()->objectName() != QStringLiteral("_start._wrapper_instruc"));
    }

    void webAddressCoversTheVersionLabel()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QWidget* page = w.PagePanel1().page(start::LoginPage);
        // childAt returns the topmost child. 40 px into the version label it finds vers1, while 5
        // px in it still finds vers, so vers1 overlaps vers from somewhere between those two
        // points.
        QCOMPARE(page->childAt(w.vers().geometry().topLeft() + QPoint(40, 10)), &w.vers1());
        QCOMPARE(page->childAt(w.vers().geometry().topLeft() + QPoint(5, 10)), &w.vers());
    }

    // Both the finish button and the login screen's second button quit with code 0, and neither
    // shows a message.
    void quitPathsExitWithZero()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        w.finBut().click();
        w.login_container1().button2().click();
        QCOMPARE(fixture.quits.codes, (std::vector<int>{0, 0}));
        QCOMPARE(fixture.messages.messages.size(), size_t(0));
    }

    void quitCornerTakesPressesOnEveryPage()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        // Waits for the window to be exposed, since the presses below go through its native window
        // handle.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int page = 0; page < 4; ++page) {
            w.PagePanel1().setCurrentIndex(page);
            QCoreApplication::processEvents();
            // The point (95, 3) lies just inside the quit button's top-right corner, which a
            // 100×46 button contains. There is one press per page, so four exit codes of 0 are
            // expected.
            const QPoint corner = w.quitb().mapTo(&w, QPoint(95, 3));
            QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, corner);
            QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, corner);
        }
        QCOMPARE(fixture.quits.codes, (std::vector<int>{0, 0, 0, 0}));
    }
};

ZINTRA_TEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
