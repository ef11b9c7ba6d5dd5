// Renders every page of the program into PNG files, for the README and for
// checking the layout by eye. Run under an X server of 1920 x 1080 (make
// screenshots starts Xvfb). The timers are driven by hand, so the pictures
// come out the same every time.

#include "app/korvath_zintra.h"
#include "app/main_window.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "toolkit/mode_timer.h"
#include "toolkit/platform.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {
QString g_out;
int g_failures = 0;

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
}

void shoot(const char* name)
{
    settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = QDir(g_out).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (!shot.save(path)) {
        std::fprintf(stderr, "could not save %s\n", qUtf8Printable(path));
        ++g_failures;
    }
    else
        std::printf("%s\n", qUtf8Printable(path));
}

void press(tk::Label& label)
{
    QTest::mousePress(&label, Qt::LeftButton, Qt::NoModifier, label.rect().center());
    QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, label.rect().center());
}
} // namespace

int main(int argc, char** argv)
{
    KorvathZintra app(argc, argv);
    g_out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots")).absolutePath();
    QDir().mkpath(g_out);
    QTemporaryDir work; // the walk-through's data files go there and away
    QDir::setCurrent(work.path());
    tk::ModeTimer::setManualDrive(true);
    // A fault (no language file found, a data file not written) would show
    // in the pictures and means they are not the pages as shipped.
    tk::setMessageSinkForTests([](const tk::MessageRecord& m) {
        std::fprintf(stderr, "screenshots: unexpected message: %s %s\n", qUtf8Printable(m.title), qUtf8Printable(m.text));
        ++g_failures;
    });

    start& w = start::instance();
    task_disp& page = w.task_disp1();
    auto answer = [&](bool correct) {
        const int right = w.answer[w.counter] == QLatin1String("R1") ? 0 : 1;
        press(page.stim_disp1().resp_but(correct ? right : 1 - right));
    };
    shoot("01-login");

    w.login_container1().textfield2().setText(QStringLiteral("P07"));
    w.login_container1().button1().click();

    const char* names[] = {"stroop", "stroop-test", "flanker", "flanker-test", "simon", "simon-test"};
    int shot = 2;
    for (int block = 0; block < 6; ++block) {
        const bool practice = block % 2 == 0;
        if (practice)
            shoot(qPrintable(QStringLiteral("%1-instructions-%2").arg(shot++, 2, 10, QLatin1Char('0')).arg(QLatin1String(names[block]))));
        w.instruc().Button1().click();
        if (block == 0)
            shoot(qPrintable(QStringLiteral("%1-task-page").arg(shot++, 2, 10, QLatin1Char('0'))));
        page.Button2().click();
        if (block == 0)
            shoot(qPrintable(QStringLiteral("%1-countdown").arg(shot++, 2, 10, QLatin1Char('0'))));
        for (int i = 0; i < 3; ++i)
            page.countd_tmr().fire();
        if (practice)
            shoot(qPrintable(QStringLiteral("%1-trial-%2").arg(shot++, 2, 10, QLatin1Char('0')).arg(QLatin1String(names[block]))));
        if (block == 0) {
            answer(true);
            shoot(qPrintable(QStringLiteral("%1-feedback-tick").arg(shot++, 2, 10, QLatin1Char('0'))));
            page.fb_tmr().fire();
            answer(false);
            shoot(qPrintable(QStringLiteral("%1-feedback-cross").arg(shot++, 2, 10, QLatin1Char('0'))));
            page.fb_tmr().fire();
        }
        for (std::int64_t t = w.taskcountdown; t > 0; --t)
            page.task_countdown().fire();
    }
    shoot(qPrintable(QStringLiteral("%1-finish").arg(shot++, 2, 10, QLatin1Char('0'))));
    return g_failures == 0 ? 0 : 1;
}
