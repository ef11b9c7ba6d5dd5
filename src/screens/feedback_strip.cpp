/*
 * Builds the feedback strip: two dark circles with white borders at the ends of a 600-wide strip,
 * each with a transparent 80 x 80 mark label on top, a red cross on the left and a green tick on
 * the right. On resize only the right-hand pair moves, so it keeps its distance from the right
 * edge.
 */
#include "screens/feedback_strip.h"

#include <QResizeEvent>

namespace {
const QColor kCircleFill(0x22, 0x22, 0x22);

tk::Shape* makeCircle(QWidget* parent, const char* name, int left)
{
    auto* circle = new tk::Shape(parent, true);
    circle->setObjectName(QString::fromLatin1(name));
    tk::place(circle, left, 0, 80, 80);
    circle->setBorder(Qt::white, 3);
    circle->setFill(kCircleFill);
    return circle;
}

tk::Label* makeMark(QWidget* parent, const char* name, int left, const QString& text, const QColor& colour)
{
    auto* mark = new tk::Label(parent);
    mark->setObjectName(QString::fromLatin1(name));
    tk::place(mark, left, 0, 80, 80);
    mark->setText(text);
    mark->setTextColor(colour);
    mark->setAlignment(Qt::AlignCenter);
    mark->setOpaque(false);
    return mark;
}
} // namespace

fb::fb(QWidget* parent)
    : QWidget(parent)
{
    // Layout: 600 x 80, transparent, no background of its own.
    resize(designWidth_, 80);
    setFocusPolicy(Qt::NoFocus);
    CreateControls0();
}

void fb::CreateControls0()
{
    // 520 is the design width of 600 minus the 80-pixel circle, so the right-hand circle touches
    // the right edge.
    OvalR_ = makeCircle(this, "OvalR", 520);
    OvalL_ = makeCircle(this, "OvalL", 0);
    // The marks are created after the circles because later-made sibling widgets stack above
    // earlier ones, which keeps each mark visible on its circle.
    right_fb_ = makeMark(this, "right_fb", 520, kTickMark, QColor(0x00, 0xF9, 0x00));
    left_fb_ = makeMark(this, "left_fb", 0, kCrossMark, QColor(0xFF, 0x26, 0x00));
}

void fb::Event_Open()
{
    tk::setFontSize(&left_fb(), 50);
    tk::setBold(&left_fb(), true);
    tk::setFontSize(&right_fb(), 50);
    tk::setBold(&right_fb(), true);
}

void fb::followRightEdge()
{
    // Example: at width 700 the right-hand pair moves to 620. At the design width of 600 it stays
    // at 520.
    const int left = 520 + (width() - designWidth_);
    OvalR_->move(left, 0);
    right_fb_->move(left, 0);
}

void fb::resizeEvent(QResizeEvent* event)
{
    followRightEdge();
    // The base handler still runs after the move, so normal resize handling is kept.
    QWidget::resizeEvent(event);
}
