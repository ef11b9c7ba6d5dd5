#include "toolkit/platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <cstdio>

namespace tk {
namespace {
std::function<void(const MessageRecord&)>& messageSink()
{
    static std::function<void(const MessageRecord&)> sink;
    return sink;
}
std::function<void(int)>& quitSink()
{
    static std::function<void(int)> sink;
    return sink;
}
QString& exePathOverride()
{
    static QString path;
    return path;
}

const QString kFaultBoxName = QStringLiteral("zintra-fault-box");

// A fault box places itself once its size is known, which for a message
// box is only when it is shown.
class FaultBox final : public QMessageBox {
public:
    FaultBox(const QString& what, const QString& why, QWidget* owner)
        : QMessageBox(QMessageBox::Warning, QStringLiteral("zintra-task"), what, QMessageBox::Ok, owner)
    {
        setObjectName(kFaultBoxName);
        setWindowFlag(Qt::WindowStaysOnTopHint);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setTextFormat(Qt::PlainText);
        setInformativeText(why);
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);
        for (QAbstractButton* button : buttons())
            button->setFocusPolicy(Qt::NoFocus);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        const QWidget* owner = parentWidget();
        QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen)
            move(faultBoxTopLeft(frameGeometry().size(), screen->geometry()));
    }
};

bool isFaultBox(const QWidget* w)
{
    return w->objectName() == kFaultBoxName;
}

// The program's window: the active one, else the first one shown; never a
// message box, whose closing would take a box owned by it along.
QWidget* faultBoxOwner()
{
    QWidget* active = QApplication::activeWindow();
    if (active && !qobject_cast<QMessageBox*>(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMessageBox*>(w))
            return w;
    return nullptr;
}
} // namespace

void showModalMessage(QWidget* parent, const QString& text)
{
    if (auto& sink = messageSink()) {
        sink({true, QString(), text});
        return;
    }
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void reportFault(const QString& what, const QString& why)
{
    std::fprintf(stderr, "zintra-task: %s: %s\n", qUtf8Printable(what), qUtf8Printable(why));
    std::fflush(stderr);
    if (auto& sink = messageSink()) {
        sink({false, what, why});
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Owned by the program's window, so that a window manager keeps it above
    // the window even at full screen.
    auto* box = new FaultBox(what, why, faultBoxOwner());
    box->show();
    box->raise();
}

QPoint faultBoxTopLeft(const QSize& box, const QRect& screen)
{
    return {screen.left() + (screen.width() - box.width()) / 2, screen.top()};
}

void raiseFaultBoxes()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isFaultBox(w) && w->isVisible())
            w->raise();
}

void logNotice(const QString& text)
{
    std::fprintf(stderr, "zintra-task: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

void requestQuit(int exitCode)
{
    if (auto& sink = quitSink()) {
        sink(exitCode);
        return;
    }
    QCoreApplication::exit(exitCode);
}

QString executableFilePath()
{
    if (!exePathOverride().isEmpty())
        return exePathOverride();
    return QCoreApplication::applicationFilePath();
}

void setMessageSinkForTests(std::function<void(const MessageRecord&)> sink)
{
    messageSink() = std::move(sink);
}

void setQuitSinkForTests(std::function<void(int)> sink)
{
    quitSink() = std::move(sink);
}

void setExecutableFilePathForTests(const QString& path)
{
    exePathOverride() = path;
}

} // namespace tk
