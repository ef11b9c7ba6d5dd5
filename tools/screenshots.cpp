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

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {
QString g_out;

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
    if (!shot.save(path))
        std::fprintf(stderr, "could not save %s\n", qUtf8Printable(path));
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
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(g_out);
    QDir::setCurrent(QDir::tempPath()); // data files of the walk-through go there
    tk::ModeTimer::setManualDrive(true);

    start& w = start::instance();
    shoot("01-login");

    w.login_container1().textfield2().setText(QStringLiteral("P07"));
    w.login_container1().button1().click();
    shoot("02-instructions-stroop");

    w.instruc().Button1().click();
    shoot("03-task-page");

    task_disp& page = w.task_disp1();
    page.Button2().click();
    shoot("04-countdown");
    for (int i = 0; i < 3; ++i)
        page.countd_tmr().fire();
    shoot("05-stroop-trial");
    press(page.stim_disp1().resp_but(w.answer[w.counter] == QLatin1String("R1") ? 0 : 1));
    shoot("06-feedback-tick");
    page.fb_tmr().fire();
    press(page.stim_disp1().resp_but(w.answer[w.counter] == QLatin1String("R1") ? 1 : 0));
    shoot("07-feedback-cross");
    return 0;
}
