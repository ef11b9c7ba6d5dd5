/*
 * Builds the panel on which a trial is shown: two rounded frames side by side, the stimulus label
 * across the top, the feedback strip, and the two response labels over the frames. Each response
 * label carries its index and sends its presses to resp_but_MouseDown. open() applies the 80-point
 * bold fonts and then the strip's own open handler.
 */
#include "screens/stimulus_panel.h"

namespace {
const QColor kDesignRed(0xFF, 0x26, 0x00);

// Frames are 440 wide from left, so the pair at 0 and 460 leaves a 20-pixel gap and ends at 900,
// the panel's width.
tk::Shape* makeFrame(QWidget* parent, const char* name, int left)
{
    auto* frame = new tk::Shape(parent, false);
    frame->setObjectName(QString::fromLatin1(name));
    tk::place(frame, left, 202, 440, 150);
    frame->setBorder(Qt::white, 3);
    frame->setFill(Qt::black);
    frame->setCorner(150, 150);
    return frame;
}
} // namespace

stim_disp::stim_disp(QWidget* parent)
    : QWidget(parent)
{
    // Layout: 900 x 352, transparent, no background colour of its own.
    resize(900, 352);
    setFocusPolicy(Qt::NoFocus);
    CreateControls0();
}

void stim_disp::CreateControls0()
{
    RoundRectangle1_ = makeFrame(this, "RoundRectangle1", 0);
    RoundRectangle2_ = makeFrame(this, "RoundRectangle2", 460);

    stimword_lbl_ = new tk::Label(this);
    stimword_lbl_->setObjectName(QStringLiteral("stimword_lbl"));
    tk::place(stimword_lbl_, 43, 11, 815, 100);
    stimword_lbl_->setText(QStringLiteral("RED"));
    stimword_lbl_->setTextColor(kDesignRed);
    stimword_lbl_->setAlignment(Qt::AlignCenter);
    stimword_lbl_->setOpaque(true);

    fb1_ = new fb(this);
    fb1_->setObjectName(QStringLiteral("fb1"));
    tk::place(fb1_, 10, 119, 880, 80);
    fb1_->followRightEdge();

    for (int index : {0, 1}) {
        auto* label = new tk::Label(this, index);
        label->setObjectName(QStringLiteral("resp_but(%1)").arg(index));
        // Each label is 400 wide at x 20 or 480, which puts it 20 pixels inside its frame (0 to
        // 440, 460 to 900). It spans y 232 to 322, within the frame's 202 to 352.
        tk::place(label, index == 0 ? 20 : 480, 232, 400, 90);
        label->setText(QStringLiteral("RED"));
        label->setTextColor(kDesignRed);
        label->setAlignment(Qt::AlignCenter);
        label->setOpaque(false);
        resp_but_.add(label);
        label->onMouseDown = [this](tk::Label& pressed, int x, int y) {
            return resp_but_MouseDown(pressed, x, y);
        };
    }
}

void stim_disp::Event_Open()
{
    tk::setFontSize(&stimword_lbl(), 80);
    tk::setBold(&stimword_lbl(), true);
    tk::setFontSize(&resp_but(0), 80);
    tk::setBold(&resp_but(0), true);
    tk::setFontSize(&resp_but(1), 80);
    tk::setBold(&resp_but(1), true);
}

void stim_disp::open()
{
    Event_Open();
    fb1().Event_Open();
}
