// Fault boxes as the experimenter must see them: real boxes (no recorder),
// above the program's window also after a block end raises it, at the top
// of the screen clear of the identifier field, the stimulus and the
// options, and out of the way of the participant's keys.

#include "app/main_window.h"
#include "app/screen_layout.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

namespace {

QList<QWidget*> openFaultBoxes()
{
    QList<QWidget*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("zintra-fault-box") && w->isVisible())
            boxes << w;
    return boxes;
}

QTextEdit& textArea(QWidget* box)
{
    return *box->findChild<QTextEdit*>();
}

QRect globalRect(const QWidget& w)
{
    return QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

// The top-level windows in the order they were last raised.
class RaiseOrder : public QObject {
public:
    RaiseOrder() { qApp->installEventFilter(this); }
    ~RaiseOrder() override { qApp->removeEventFilter(this); }
    QList<QObject*> raised;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::ZOrderChange && w && w->isWindow()) {
            raised.removeAll(watched);
            raised << watched;
        }
        return false;
    }
};

// A plain file where the Stroop data folder goes, so that the first block
// ends with a report.
bool blockStroopFolder(const WindowFixture& fixture)
{
    QFile blocker(QDir(fixture.dataDir()).filePath(QStringLiteral("data-STROOP")));
    return blocker.open(QIODevice::WriteOnly);
}

// Plays the first block to its end.
void playFirstBlock(start& w)
{
    toCountdown(w);
    startBlock(w);
    pressResponse(w, 0);
    w.task_disp1().fb_tmr().fire();
    endBlock(w);
}

} // namespace

class FaultBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void placedAtTheTopOfTheScreen_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("full HD") << QSize(520, 160) << QRect(0, 0, 1920, 1080) << QPoint(700, 0);
        QTest::newRow("smallest screen the layout fits") << QSize(520, 160) << QRect(0, 0, 1158, 916)
                                                         << QPoint(319, 0);
        QTest::newRow("second screen to the right") << QSize(400, 100) << QRect(1920, 0, 1280, 1024)
                                                    << QPoint(2360, 0);
        QTest::newRow("screen below another") << QSize(400, 100) << QRect(0, 1080, 1920, 1080)
                                              << QPoint(760, 1080);
    }

    void placedAtTheTopOfTheScreen()
    {
        QFETCH(QSize, box);
        QFETCH(QRect, screen);
        QFETCH(QPoint, topLeft);
        QCOMPARE(tk::faultBoxTopLeft(box, screen), topLeft);
    }

    // The live stimulus panel's top on each screen is in the row's name; the
    // limit leaves a small gap above it.
    void heightLimitEndsAboveTheStimulus_data()
    {
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<int>("limit");
        QTest::newRow("1158x916, stimulus at 242") << 916 << 234;
        QTest::newRow("1280x1024, stimulus at 296") << 1024 << 288;
        QTest::newRow("1920x1080, stimulus at 324") << 1080 << 316;
        QTest::newRow("1920x1200, stimulus at 384") << 1200 << 376;
        QTest::newRow("2560x1440, stimulus at 504") << 1440 << 496;
    }

    void heightLimitEndsAboveTheStimulus()
    {
        QFETCH(int, screenHeight);
        QFETCH(int, limit);
        QCOMPARE(faultBoxHeightLimit(screenHeight), limit);
    }

    void limitBeforeTheWindowOpensIsTheSmallestScreens()
    {
        QCOMPARE(tk::kDefaultFaultBoxHeightLimit, faultBoxHeightLimit(kDesignHeight));
    }

    void startUpBoxLeavesTheIdentifierFieldFree()
    {
        WindowFixture fixture(languageXml(distinctLanguageTexts().mid(0, 20)));
        tk::setMessageSinkForTests({});
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QList<QWidget*> boxes = openFaultBoxes();
        QCOMPARE(boxes.size(), 1);
        QWidget* box = boxes.front();
        QVERIFY(box->frameGeometry().intersects(w.screen()->geometry()));
        QCOMPARE(box->frameGeometry().top(), w.screen()->geometry().top());
        QVERIFY(!box->frameGeometry().intersects(globalRect(w.login_container1().textfield2())));
        QVERIFY(!box->frameGeometry().intersects(globalRect(w.login_container1())));
        // It leaves the keyboard to the window (whether a platform honours
        // that is seen on a real X server; this one activates every window).
        QVERIFY(box->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(box->testAttribute(Qt::WA_ShowWithoutActivating));
    }

    void blockEndBoxStaysAboveTheWindowAndClearOfTheTask()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(blockStroopFolder(fixture));
        tk::setMessageSinkForTests({});
        RaiseOrder order;

        playFirstBlock(w);

        const QList<QWidget*> boxes = openFaultBoxes();
        QCOMPARE(boxes.size(), 1);
        QWidget* box = boxes.front();
        QVERIFY(box->isVisible());
        // Raised after the block end raised the window.
        QVERIFY(order.raised.contains(&w));
        QCOMPARE(order.raised.last(), box);
        // Clear of the next block's stimulus and options.
        stim_disp& live = w.task_disp1().stim_disp1();
        QVERIFY(!box->frameGeometry().intersects(globalRect(live)));
        QVERIFY(!box->frameGeometry().intersects(globalRect(live.resp_but(0))));
        QVERIFY(!box->frameGeometry().intersects(globalRect(live.resp_but(1))));
        QVERIFY(!box->frameGeometry().intersects(globalRect(live.stimword_lbl())));
        // A key of the participant's does not close it, nor do keys that
        // reach the box itself (as when a window manager gives it focus).
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Space);
        QVERIFY(box->isVisible());
        const QPointer<QWidget> open(box);
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(box, key);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(open && open->isVisible(), qPrintable(QKeySequence(key).toString()));
        }
        for (QWidget* part : box->findChildren<QWidget*>())
            QCOMPARE(part->focusPolicy(), Qt::NoFocus);
    }

    void longReportStaysClearOfTheTaskAndScrolls()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        toCountdown(w, QStringLiteral("participant with a long identifier"));
        startBlock(w);
        tk::setMessageSinkForTests({});
        const QString path = QStringLiteral("/home/lab/a very long lab folder name/") + QString(120, QLatin1Char('x'))
                             + QStringLiteral("/data-STROOP/participant with a long identifier.csv");
        const QString what = QStringLiteral("The data file of this block was not written");
        const QString why = QStringLiteral("could not create %1: Not a directory. ").arg(path).repeated(12);
        tk::reportFault(what, why);

        const QList<QWidget*> boxes = openFaultBoxes();
        QCOMPARE(boxes.size(), 1);
        QWidget* box = boxes.front();
        stim_disp& live = w.task_disp1().stim_disp1();
        QVERIFY(live.isVisible());
        QVERIFY(!box->frameGeometry().intersects(globalRect(live)));
        QVERIFY(!box->frameGeometry().intersects(globalRect(live.resp_but(0))));
        QVERIFY(!box->frameGeometry().intersects(globalRect(live.resp_but(1))));
        // The whole text is there, scrolls, and no word runs past the edge.
        QTextEdit& text = textArea(box);
        QCOMPARE(text.toPlainText(), what + QLatin1Char('\n') + why);
        QVERIFY(text.verticalScrollBar()->maximum() > 0);
        QVERIFY(text.document()->idealWidth() <= text.viewport()->width());
    }

    // Reports nobody has closed yet stay open below a new one: the newest
    // is on top when it opens and after the block end raises the window.
    void newestReportIsOnTop()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(blockStroopFolder(fixture));
        tk::setMessageSinkForTests({});
        RaiseOrder order;
        const auto box = [](const QString& what) -> QObject* {
            for (QWidget* b : openFaultBoxes())
                if (textArea(b).toPlainText().startsWith(what))
                    return b;
            return nullptr;
        };
        const auto stacked = [&order](QList<QObject*> boxes) { return order.raised.mid(order.raised.size() - boxes.size()) == boxes; };

        tk::reportFault(QStringLiteral("first fault"), QStringLiteral("why"));
        tk::reportFault(QStringLiteral("second fault"), QStringLiteral("why"));
        QObject* first = box(QStringLiteral("first fault"));
        QObject* second = box(QStringLiteral("second fault"));
        QVERIFY(first && second);
        QVERIFY(stacked({first, second}));

        playFirstBlock(w);

        QCOMPARE(openFaultBoxes().size(), 3);
        QObject* blockEnd = box(QStringLiteral("The data file of this block was not written"));
        QVERIFY(blockEnd);
        QVERIFY(order.raised.contains(&w));
        QVERIFY(stacked({&w, first, second, blockEnd}));
        // Whenever they are raised again.
        w.raise();
        tk::raiseFaultBoxes();
        QVERIFY(stacked({&w, first, second, blockEnd}));
    }

    void closingOneBoxKeepsTheOthers()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        tk::setMessageSinkForTests({});
        tk::reportFault(QStringLiteral("first fault"), QStringLiteral("why"));
        QWidget* first = openFaultBoxes().value(0);
        QVERIFY(first);
        first->activateWindow(); // even when the first box is the active window
        QCoreApplication::processEvents();
        tk::reportFault(QStringLiteral("second fault"), QStringLiteral("why"));
        QCOMPARE(openFaultBoxes().size(), 2);
        QCOMPARE(openFaultBoxes().last()->parentWidget(), &w);
        pressOn(*first->findChild<QPushButton*>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWidget*> left = openFaultBoxes();
        QCOMPARE(left.size(), 1);
        QCOMPARE(textArea(left.front()).toPlainText(), QStringLiteral("second fault\nwhy"));
    }
};

ZINTRA_TEST_MAIN(FaultBoxesTest)
#include "test_fault_boxes.moc"
