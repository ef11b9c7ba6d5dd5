#include "app/korvath_zintra.h"

#include <QFont>
#include <QStyleFactory>

#include <csignal>
#include <stdexcept>

KorvathZintra::KorvathZintra(int& argc, char** argv)
    : QApplication(argc, argv)
{
    Constructor();
    setApplicationName(QStringLiteral("zintra-task"));
    setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                              .arg(MajorVersion).arg(MinorVersion).arg(BugVersion).arg(NonReleaseVersion));
    // One look on every machine: the same widget style and the same face,
    // which carries the arrows and the feedback marks.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    setFont(font);
}

void ignoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

KorvathZintra& App()
{
    auto* app = dynamic_cast<KorvathZintra*>(QCoreApplication::instance());
    if (!app)
        throw std::logic_error("the application object is not a KorvathZintra");
    return *app;
}
