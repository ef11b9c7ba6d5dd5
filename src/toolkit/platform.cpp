#include "toolkit/platform.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>
#include <QtMath>

#include <algorithm>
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

int& heightLimit()
{
    static int limit = kDefaultFaultBoxHeightLimit;
    return limit;
}

constexpr int kFaultBoxWidth = 480;

// What failed, in bold, and why, in a read-only text area that wraps at word
// boundaries and, inside a word longer than a line (a file path), anywhere;
// the OK button below. The text area is as tall as the text needs, but no
// taller than keeps the whole box, frame included, within the height limit:
// beyond that the text scrolls. Nothing in it takes the keyboard focus and
// keys do nothing to it.
class FaultBox final : public QWidget {
public:
    FaultBox(const QString& what, const QString& why, QWidget* owner)
        : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(kFaultBoxName);
        setWindowTitle(QStringLiteral("zintra-task"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);

        text_ = new QTextEdit(this);
        text_->setReadOnly(true);
        text_->setFocusPolicy(Qt::NoFocus);
        text_->setLineWrapMode(QTextEdit::WidgetWidth);
        text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Inserted as text: nothing in it is read as markup.
        QTextCursor cursor(text_->document());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(what, bold);
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertText(why, QTextCharFormat());

        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setFocusPolicy(Qt::NoFocus);
        ok->setAutoDefault(false);
        QObject::connect(ok, &QPushButton::clicked, this, &QWidget::close);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text_);
        layout->addLayout(buttons);
        fit();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        fitAndPlace();
    }
    // A window manager's frame becomes known only once it has taken the box
    // in, which the box learns as a move or a resize.
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        refitOnNewFrame();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        refitOnNewFrame();
    }

private:
    int frameExtra() const { return frameGeometry().height() - height(); }

    void fit()
    {
        ensurePolished();
        fittedFrameExtra_ = frameExtra();
        const QMargins margins = layout()->contentsMargins();
        const int edges = 2 * text_->frameWidth();
        QTextDocument* document = text_->document();
        document->setTextWidth(kFaultBoxWidth - margins.left() - margins.right() - edges);
        const int needed = qCeil(document->size().height()) + edges;
        text_->setFixedHeight(needed);
        const int over = layout()->totalSizeHint().height() + fittedFrameExtra_ - heightLimit();
        if (over > 0) {
            const int least = 2 * text_->fontMetrics().lineSpacing() + edges;
            text_->setFixedHeight(std::max(needed - over, least));
        }
        setFixedSize(kFaultBoxWidth, layout()->totalSizeHint().height());
    }

    // Centred at the top of the owner's screen.
    void fitAndPlace()
    {
        fit();
        const QWidget* owner = parentWidget();
        QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen)
            move(faultBoxTopLeft(frameGeometry().size(), screen->geometry()));
    }

    void refitOnNewFrame()
    {
        if (isVisible() && frameExtra() != fittedFrameExtra_)
            QMetaObject::invokeMethod(this, [this] { fitAndPlace(); }, Qt::QueuedConnection);
    }

    QTextEdit* text_ = nullptr;
    int fittedFrameExtra_ = 0;
};

bool isFaultBox(const QWidget* w)
{
    return w->objectName() == kFaultBoxName;
}

// The fault boxes, oldest first: the order they are stacked in, so that the
// newest report is always the one on top.
QList<QPointer<QWidget>>& faultBoxesInOrder()
{
    static QList<QPointer<QWidget>> boxes;
    return boxes;
}

bool isBox(const QWidget* w)
{
    return isFaultBox(w) || qobject_cast<const QMessageBox*>(w);
}

// The program's window: the active one, else the first one shown; never a
// message box or a fault box, whose closing would take a box owned by it
// along.
QWidget* faultBoxOwner()
{
    QWidget* active = QApplication::activeWindow();
    if (active && !isBox(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !isBox(w))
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
    faultBoxesInOrder().append(box);
    box->show();
    raiseFaultBoxes();
}

void setFaultBoxHeightLimit(int pixels)
{
    heightLimit() = pixels;
}

QPoint faultBoxTopLeft(const QSize& box, const QRect& screen)
{
    return {screen.left() + (screen.width() - box.width()) / 2, screen.top()};
}

void raiseFaultBoxes()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QList<QPointer<QWidget>>& boxes = faultBoxesInOrder();
    boxes.removeIf([](const QPointer<QWidget>& box) { return box.isNull(); });
    for (QWidget* box : std::as_const(boxes))
        if (box->isVisible())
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
