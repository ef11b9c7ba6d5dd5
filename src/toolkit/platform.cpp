#include "toolkit/platform.h"

#include <QApplication>
#include <QMessageBox>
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
    // Owned by the program's window, so that it stays above it even at full
    // screen, also before the window has been activated.
    QWidget* owner = QApplication::activeWindow();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!owner && w->isVisible() && !qobject_cast<QMessageBox*>(w))
            owner = w;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("zintra-task"), what, QMessageBox::Ok, owner);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(why);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    box->raise();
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
