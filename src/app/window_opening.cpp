#include "app/korvath_zintra.h"
#include "app/main_window.h"
#include "app/screen_layout.h"
#include "app/task_characters.h"
#include "screens/task_page.h"
#include "toolkit/platform.h"

#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

void start::Event_Open()
{
    countdown = 3;
    start::instance().task_disp1().countd_tmr().setMode(tk::ModeTimer::Off);
    start::instance().task_disp1().task_countdown().setMode(tk::ModeTimer::Off);
    start::instance().task_disp1().fb_tmr().setMode(tk::ModeTimer::Off);
    start::instance().is_task_block = false;

    start::instance().clock_disp().setTextColor(Qt::white);
    tk::setFontSize(&start::instance().clock_disp(), 200);
    tk::setBold(&start::instance().clock_disp(), true);

    start::instance().score_lbl().setTextColor(Qt::white);
    tk::setFontSize(&start::instance().score_lbl(), 40);
    tk::setBold(&start::instance().score_lbl(), true);

    tk::setFontSize(&start::instance().finMsg(), 50);
    tk::setBold(&start::instance().finMsg(), true);

    // Full screen on the main screen. Without a window manager an X server
    // leaves a window at its own size, so it is given the screen's geometry
    // first.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        throw std::runtime_error("the system reports no screen");
    const QRect screen = screens.at(0)->geometry();
    setFixedSize(screen.size());
    setGeometry(screen);
    showFullScreen();
    repaint();

    quitb().move(quitb().x(), screen.top());
    quitb().move(static_cast<int>(quitCornerLeft(screen.width(), quitb().width())), quitb().y());

    PagePanel1().move(static_cast<int>(centredStart(screen.width(), PagePanel1().width())), PagePanel1().y());
    PagePanel1().move(PagePanel1().x(), static_cast<int>(centredStart(screen.height(), PagePanel1().height())));
    // Fault boxes from here on (the language file's among them) end above
    // the stimulus on this screen.
    tk::setFaultBoxHeightLimit(static_cast<int>(faultBoxHeightLimit(screen.height())));

    const QString version = QStringLiteral("%1.%2.%3.%4")
                                .arg(KorvathZintra::MajorVersion)
                                .arg(KorvathZintra::MinorVersion)
                                .arg(KorvathZintra::BugVersion)
                                .arg(KorvathZintra::NonReleaseVersion);
    start::instance().vers().setText(QStringLiteral("Zintra task, v") + version);

    PagePanel1().setCurrentIndex(LoginPage);
    repaint();

    readLanguageFile();

    // The arrows and the feedback marks are drawn in the family and weight
    // of the live stimulus.
    reportUndrawableTaskCharacters(start::instance().task_disp1().stim_disp1().stimword_lbl().font());
}
