// The thin layer over Qt: timer modes, labels that take presses, buttons
// with plain captions, control sets and the handler guard.

#include "test_support.h"
#include "toolkit/guard.h"
#include "toolkit/mode_timer.h"
#include "toolkit/widgets.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

namespace {
// The mouse events a widget receives, by type, while it lives.
class EventTypes : public QObject {
public:
    EventTypes(QWidget& watched, QList<QEvent::Type>& types)
        : watched_(watched)
        , types_(types)
    {
        watched_.installEventFilter(this);
    }
    ~EventTypes() override { watched_.removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (dynamic_cast<QMouseEvent*>(event) && event->type() != QEvent::MouseMove)
            types_ << event->type();
        return false;
    }

private:
    QWidget& watched_;
    QList<QEvent::Type>& types_;
};
} // namespace

class ToolkitTest : public QObject {
    Q_OBJECT

private slots:
    void timerStartsOff()
    {
        tk::ModeTimer timer(300);
        QCOMPARE(timer.period(), 300);
        QCOMPARE(timer.mode(), 0);
    }

    void timerModesOnTheClock()
    {
        // Real (short) periods: once means one tick, then off.
        tk::ModeTimer once(5);
        int ticks = 0;
        once.onAction = [&](tk::ModeTimer&) { ++ticks; };
        once.setMode(tk::ModeTimer::Single);
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 2000);
        QTest::qWait(40);
        QCOMPARE(ticks, 1);
        QCOMPARE(once.mode(), 0);

        // Repeating until its own tick switches it off: no tick follows.
        tk::ModeTimer repeating(5);
        int repeats = 0;
        repeating.onAction = [&](tk::ModeTimer& t) {
            if (++repeats == 3)
                t.setMode(tk::ModeTimer::Off);
        };
        repeating.setMode(tk::ModeTimer::Multiple);
        QTRY_COMPARE_WITH_TIMEOUT(repeats, 3, 2000);
        QTest::qWait(40);
        QCOMPARE(repeats, 3);
    }

    void repeatingTimerKeepsItsPace()
    {
        // Ten ticks of a 20 ms timer take 200 ms from its start, not more:
        // each tick is due a whole period after the previous due time.
        tk::ModeTimer timer(20);
        QElapsedTimer elapsed;
        int ticks = 0;
        qint64 tenth = 0;
        timer.onAction = [&](tk::ModeTimer& t) {
            if (++ticks == 10) {
                tenth = elapsed.nsecsElapsed();
                t.setMode(tk::ModeTimer::Off);
            }
        };
        elapsed.start();
        timer.setMode(tk::ModeTimer::Multiple);
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 10, 3000);
        QVERIFY(tenth >= 200'000'000);
    }

    void switchedOffTimerNeverTicks()
    {
        tk::ModeTimer timer(5);
        int ticks = 0;
        timer.onAction = [&](tk::ModeTimer&) { ++ticks; };
        timer.setMode(tk::ModeTimer::Single);
        timer.setMode(tk::ModeTimer::Off);
        QTest::qWait(40);
        timer.fire();
        QCOMPARE(ticks, 0);

        // A tick that fell due but was not yet delivered when the timer was
        // switched off never comes, not even after the timer is restarted.
        timer.setMode(tk::ModeTimer::Single);
        QThread::msleep(20); // due, but the event loop has not run
        timer.setMode(tk::ModeTimer::Off);
        timer.setMode(tk::ModeTimer::Single);
        QCoreApplication::processEvents();
        QCOMPARE(ticks, 0);
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 2000);
    }

    void manualDriveFiresWithoutWaiting()
    {
        tk::ModeTimer::setManualDrive(true);
        tk::ModeTimer timer(1000);
        int ticks = 0;
        timer.onAction = [&](tk::ModeTimer&) { ++ticks; };
        timer.setMode(tk::ModeTimer::Multiple);
        timer.fire();
        timer.fire();
        QCOMPARE(ticks, 2);
        QCOMPARE(timer.mode(), 2);
        timer.setMode(tk::ModeTimer::Single);
        timer.fire();
        timer.fire();
        QCOMPARE(ticks, 3);
        QCOMPARE(timer.mode(), 0);
        tk::ModeTimer::setManualDrive(false);
    }

    void badModeIsRefused()
    {
        tk::ModeTimer timer(10);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, timer.setMode(3));
    }

    void labelTakesPressesNotReleases()
    {
        // Presses go through the window, as the windowing system delivers them.
        QWidget window;
        window.resize(200, 100);
        auto* label = new tk::Label(&window, 1);
        tk::place(label, 0, 0, 100, 50);
        int presses = 0;
        label->onMouseDown = [&](tk::Label&, int, int) {
            ++presses;
            return false;
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow* win = window.windowHandle();
        const QPoint inside(10, 10);

        QTest::mousePress(win, Qt::LeftButton, {}, inside);
        QCOMPARE(presses, 1);
        QTest::mouseRelease(win, Qt::LeftButton, {}, inside);
        QCOMPARE(presses, 1);

        // Quick presses at the same spot: Qt hands the label every second
        // one as a double click only, and each counts once.
        QList<QEvent::Type> delivered;
        EventTypes types(*label, delivered);
        presses = 0;
        const int base = QTest::lastMouseTimestamp + 10'000;
        for (int i = 0; i < 4; ++i)
            pressStamped(*label, base + 381 * i);
        QCOMPARE(presses, 4);
        QCOMPARE(delivered, (QList<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                                 QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease,
                                                 QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                                 QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}));

        // A platform that hands one press over both as a press and as a
        // double click (same time stamp, no release between): once.
        presses = 0;
        const QPointF centre = QRectF(label->rect()).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
            QMouseEvent event(type, centre, label->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, {});
            event.setTimestamp(base + 5'000);
            QApplication::sendEvent(label, &event);
        }
        QCOMPARE(presses, 1);

        presses = 0;
        label->setEnabled(false);
        QTest::mousePress(win, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(win, Qt::LeftButton, {}, inside);
        QTest::mouseDClick(win, Qt::LeftButton, {}, inside);
        const int later = QTest::lastMouseTimestamp + 10'000;
        pressStamped(*label, later);
        pressStamped(*label, later + 100);
        QCOMPARE(presses, 0);
    }

    void disabledLabelKeepsItsColour()
    {
        QWidget window;
        auto* label = new tk::Label(&window);
        label->setTextColor(QColor(0x00, 0xFF, 0x00));
        label->setEnabled(false);
        QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(0x00, 0xFF, 0x00));
        QCOMPARE(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(0x00, 0xFF, 0x00));
    }

    void labelTextIsPlain()
    {
        QWidget window;
        tk::Label label(&window);
        label.setText(QStringLiteral("<b>bold</b> & more"));
        QCOMPARE(label.textFormat(), Qt::PlainText);
    }

    void buttonCaptionShowsAmpersand()
    {
        QWidget window;
        tk::Button button(&window);
        button.setCaption(QStringLiteral("R&D"));
        QCOMPARE(button.caption(), QStringLiteral("R&D"));
        QCOMPARE(button.text(), QStringLiteral("R&&D")); // shown as "R&D", no mnemonic
    }

    void handlerFaultIsReportedNotThrown()
    {
        MessageRecorder messages;
        QWidget window;
        tk::Button button(&window);
        button.setObjectName(QStringLiteral("b"));
        button.onAction = [](tk::Button&) { throw std::runtime_error("disk on fire"); };
        button.click();
        QCOMPARE(messages.faults(), 1);
        QVERIFY(messages.messages.front().text.contains(QStringLiteral("disk on fire")));
    }

    void controlSetRefusesUnknownIndex()
    {
        QWidget window;
        tk::ControlSet<tk::Label> set;
        set.add(new tk::Label(&window, 0));
        set.add(new tk::Label(&window, 1));
        QCOMPARE(set(1).index(), 1);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, set(2));
    }

    void rightLockedShapeFollowsWidth()
    {
        // Rounded frames and circles paint without a crash at any size.
        QWidget window;
        tk::Shape oval(&window, true);
        tk::Shape frame(&window, false);
        frame.setCorner(150, 150);
        oval.resize(80, 80);
        frame.resize(440, 150);
        QVERIFY(!oval.grab().isNull());
        QVERIFY(!frame.grab().isNull());
    }
};

ZINTRA_TEST_MAIN(ToolkitTest)
#include "test_toolkit.moc"
