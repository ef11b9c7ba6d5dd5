/*
 * Builds the instruction screen: the "I Understand" button, the example stimulus display, the wide
 * instruction label and three small labels, each placed at fixed coordinates. open() runs the
 * button's handler, then the example display's, then the screen's own styling. Confirming switches
 * the main window to the task page and prepares that page's controls and the score.
 */
#include "screens/instruction_screen.h"

#include "app/main_window.h"
#include "screens/task_page.h"

instruc_disp::instruc_disp(QWidget* parent)
    : QWidget(parent)
{
    // Layout: 984 x 706, transparent, takes no focus itself.
    resize(984, 706);
    setFocusPolicy(Qt::NoFocus);
    CreateControls0();
}

void instruc_disp::CreateControls0()
{
    Button1_ = new tk::Button(this);
    Button1_->setObjectName(QStringLiteral("Button1"));
    tk::place(Button1_, 342, 656, 300, 50);
    Button1_->setCaption(QStringLiteral("I Understand"));
    Button1_->onAction = [this](tk::Button& b) { Button1_Action(b); };

    stim_disp1_ = new stim_disp(this);
    stim_disp1_->setObjectName(QStringLiteral("stim_disp1"));
    tk::place(stim_disp1_, 42, 248, 900, 352);

    instructions_lbl_ = new tk::Label(this);
    instructions_lbl_->setObjectName(QStringLiteral("instructions_lbl"));
    tk::place(instructions_lbl_, 20, 20, 944, 240);
    // Placeholder text, shown until other code sets the block's instructions.
    instructions_lbl_->setText(QStringLiteral("instructions will go here"));
    instructions_lbl_->setWordWrap(true);
    instructions_lbl_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instructions_lbl_->setTextColor(Qt::black);
    // The instruction label paints its own background, while the three small labels below stay
    // transparent.
    instructions_lbl_->setOpaque(true);

    // The three small labels, created in the order of their indices 2, 0, 1.
    struct Place { int index, left, top; };
    // Each label is created with its index and added to instr_lbl_ as it is made, so the creation
    // order 2, 0, 1 differs from the index order.
    for (const Place p : {Place{2, 533, 612}, Place{0, 292, 256}, Place{1, 42, 612}}) {
        auto* label = new tk::Label(this, p.index);
        label->setObjectName(QStringLiteral("instr_lbl(%1)").arg(p.index));
        tk::place(label, p.left, p.top, 400, 20);
        label->setText(QStringLiteral("Untitled"));
        label->setAlignment(Qt::AlignCenter);
        label->setTextColor(Qt::black);
        label->setOpaque(false);
        instr_lbl_.add(label);
    }
}

void instruc_disp::Event_Open()
{
    tk::setFontSize(&instructions_lbl(), 25);
    // This replaces the black text set at creation.
    instructions_lbl().setTextColor(Qt::white);
    for (int i : {0, 1, 2})
        tk::setFontSize(&instr_lbl(i), 12);
    for (int i : {0, 1, 2})
        instr_lbl(i).setTextColor(Qt::white);
}

void instruc_disp::Button1_Open(tk::Button& button)
{
    start::finBut_Open(button);
}

void instruc_disp::Button1_Action(tk::Button&)
{
    // The page is switched first and the screen repainted before the task page's controls change.
    // The start button and the instruction button are shown, the stimulus display is hidden and
    // the score reads 0 again.
    start::instance().PagePanel1().setCurrentIndex(start::TaskPage);
    repaint();
    start::instance().task_disp1().Button2().setVisible(true);
    start::instance().task_disp1().instr_but().setVisible(true);
    start::instance().task_disp1().stim_disp1().setVisible(false);
    start::instance().score_lbl().setText(QStringLiteral("0"));
}

void instruc_disp::open()
{
    // The button is styled first, then the example display opens, and the screen's own fonts and
    // colours are applied last.
    Button1_Open(Button1());
    stim_disp1().open();
    Event_Open();
}
