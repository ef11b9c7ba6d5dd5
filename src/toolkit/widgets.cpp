/*
 * Provides the widgets the screens are built from: font and geometry helpers, and Qt subclasses
 * that fix their colours, focus and alignment when constructed. Label and Button pass input to
 * std::function handlers, calling them only when set and through guarded, with a description that
 * names the widget's object name. ProgressBar keeps a real value beside Qt's whole-number one,
 * Shape paints itself from stored colours and corner sizes, and PagePanel throws std::out_of_range
 * for a page index it lacks.
 */
#include "toolkit/widgets.h"

#include "toolkit/guard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tk {

void setFontSize(QWidget* w, double points)
{
    QFont f = w->font();
    // Rounds to the nearest pixel, halves away from zero, and never goes below one pixel: 10.5
    // points gives 11 pixels, and 0.3 rounds to 0 and so becomes 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    w->setFont(f);
}

void setBold(QWidget* w, bool bold)
{
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(left, top, width, height);
}

// ---------------------------------------------------------------- Label

Label::Label(QWidget* parent, std::int64_t index)
    : QLabel(parent)
    , index_(index)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    // The window colour is what an opaque label fills its background with through
    // autoFillBackground.
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setTextColor(Qt::black);
    setOpaque(false);
}

void Label::setTextColor(const QColor& colour)
{
    QPalette p = palette();
    // Setting all three groups keeps the colour the same when the label is disabled or its window
    // is inactive.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::WindowText, colour);
    setPalette(p);
}

QColor Label::textColor() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

void Label::setOpaque(bool opaque)
{
    setAutoFillBackground(opaque);
}

void Label::setHorizontalAlignment(Qt::Alignment horizontal)
{
    // Only the horizontal bits are replaced: AlignRight over AlignLeft|AlignVCenter gives
    // AlignRight|AlignVCenter.
    setAlignment((horizontal & Qt::AlignHorizontal_Mask) | (alignment() & Qt::AlignVertical_Mask));
}

void Label::mousePressEvent(QMouseEvent* event)
{
    press(event);
}

void Label::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Usually the only event of the second press of a quick pair. Only the
    // same press delivered twice (same time stamp) is left out.
    if (onMouseDown && event->timestamp() == pressTimestamp_) {
        // Accepted, so the repeated press goes no further and the handler is not called a second
        // time.
        event->accept();
        return;
    }
    press(event);
}

void Label::press(QMouseEvent* event)
{
    // Without a handler the event is ignored, so Qt passes it on to the parent widget.
    if (!onMouseDown) {
        event->ignore();
        return;
    }
    event->accept();
    // Stored before the handler runs, so a double click for this same press that arrives
    // afterwards is recognised.
    pressTimestamp_ = event->timestamp();
    const QPoint at = event->position().toPoint();
    guarded(QStringLiteral("mouse press on %1").arg(objectName()),
            [&] { onMouseDown(*this, at.x(), at.y()); });
}

// ---------------------------------------------------------------- Button

Button::Button(QWidget* parent)
    : QPushButton(parent)
{
    // Neither default nor auto-default, so Enter in a dialog never presses it.
    setAutoDefault(false);
    setDefault(false);
    // Pressed with the mouse only. A button that held the keyboard focus
    // would still take Space after it was hidden with its page or at a
    // block's start, and press itself behind the participant's back.
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::ButtonText, Qt::black);
    setPalette(p);
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        if (onAction)
            guarded(QStringLiteral("button %1").arg(objectName()), [this] { onAction(*this); });
    });
}

void Button::setCaption(const QString& caption)
{
    caption_ = caption;
    QString shown = caption;
    // A single & would become a mnemonic marker, so each one is doubled: "A&B" is set as "A&&B"
    // and shown as "A&B", while caption() returns it as given.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    setText(shown);
}

// ---------------------------------------------------------------- TextField

TextField::TextField(QWidget* parent)
    : QLineEdit(parent)
{
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Text, Qt::black);
        p.setColor(group, QPalette::Base, Qt::white);
    }
    setPalette(p);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // QLineEdit's default limit is 32767 characters.
    setMaxLength(std::numeric_limits<int>::max()); // no limit on what is typed
}

// ---------------------------------------------------------------- ProgressBar

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    setTextVisible(false);
    setMinimum(0);
}

void ProgressBar::setMaximumValue(std::int64_t maximum)
{
    // The maximum is held between 0 and 2^30, and the stored real value is shown again against it:
    // 29.6 under a maximum of 30 shows 30.
    setMaximum(static_cast<int>(std::clamp<std::int64_t>(maximum, 0, 1 << 30)));
    setValue(static_cast<int>(std::clamp(std::lround(value_), 0L, static_cast<long>(maximum))));
}

void ProgressBar::setRealValue(double value)
{
    // The unrounded value is kept for realValue, while the bar shows it rounded and held within 0
    // and the maximum: -0.4 shows 0.
    value_ = value;
    setValue(static_cast<int>(std::clamp(std::lround(value), 0L, static_cast<long>(maximum()))));
}

// ---------------------------------------------------------------- Shape

Shape::Shape(QWidget* parent, bool oval)
    : QWidget(parent)
    , oval_(oval)
{
}

void Shape::setBorder(const QColor& colour, int thickness)
{
    border_ = colour;
    thickness_ = thickness;
    update();
}

void Shape::setFill(const QColor& colour)
{
    fill_ = colour;
    update();
}

void Shape::setCorner(int width, int height)
{
    cornerWidth_ = width;
    cornerHeight_ = height;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen strokes half inside and half outside the path, so the box is inset by half the
    // thickness: a 100x50 shape with thickness 4 draws in (2, 2, 96, 46).
    const double half = thickness_ / 2.0;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    // A thickness of zero or less draws the fill alone.
    painter.setPen(thickness_ > 0 ? QPen(border_, thickness_) : QPen(Qt::NoPen));
    painter.setBrush(fill_);
    if (oval_) {
        painter.drawEllipse(box);
    } else {
        // Radii are half the corner sizes, capped at half the box: a corner width of 200 on a box
        // 96 wide gives rx 48.
        const double rx = std::min(cornerWidth_ / 2.0, box.width() / 2.0);
        const double ry = std::min(cornerHeight_ / 2.0, box.height() / 2.0);
        painter.drawRoundedRect(box, rx, ry);
    }
}

// ---------------------------------------------------------------- PagePanel

PagePanel::PagePanel(QWidget* parent, int pages)
    : QStackedWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    for (int i = 0; i < pages; ++i) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        addWidget(page);
    }
    setCurrentIndex(0);
}

QWidget* PagePanel::page(int index) const
{
    // An index outside 0 to count()-1 throws instead of returning the null pointer that
    // QStackedWidget::widget gives.
    if (index < 0 || index >= count())
        throw std::out_of_range("page panel has no page " + std::to_string(index));
    return widget(index);
}

} // namespace tk
