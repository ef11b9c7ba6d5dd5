/*
 * Builds the login screen and handles its buttons. The constructor sizes the widget and creates
 * the ID field, the OK and Quit buttons and the label; fonts and button styles are applied only
 * when open() runs. OK stores the typed identifier in the start instance, sets cb to 0, whattask
 * to 1 and the Stroop test type, calls init_morvane_prac and switches the page panel to the
 * instructions. Quit goes to start::finBut_Action.
 */
#include "screens/login_screen.h"

#include "app/main_window.h"
#include "toolkit/platform.h"

login_container::login_container(QWidget* parent)
    : QWidget(parent)
{
    // Layout: 300 x 155, no background colour of its own, takes no focus.
    resize(300, 155);
    setFocusPolicy(Qt::NoFocus);
    CreateControls0();
}

void login_container::CreateControls0()
{
    textfield2_ = new tk::TextField(this);
    textfield2_->setObjectName(QStringLiteral("textfield2"));
    tk::place(textfield2_, 20, 45, 260, 38);
    textfield2_->setPlaceholderText(QStringLiteral("Enter participant ID"));

    button1_ = new tk::Button(this);
    button1_->setObjectName(QStringLiteral("button1"));
    tk::place(button1_, 160, 95, 120, 40);
    button1_->setCaption(QStringLiteral("OK"));
    button1_->onAction = [this](tk::Button& b) { button1_Action(b); };

    button2_ = new tk::Button(this);
    button2_->setObjectName(QStringLiteral("button2"));
    tk::place(button2_, 20, 95, 120, 40);
    button2_->setCaption(QStringLiteral("Quit"));
    button2_->onAction = [this](tk::Button& b) { button2_Action(b); };

    Label1_ = new tk::Label(this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    tk::place(Label1_, 20, 13, 260, 20);
    Label1_->setText(QStringLiteral("ID"));
    Label1_->setTextColor(Qt::black);
    Label1_->setOpaque(false);

    // Tab goes from the field to OK and then to Quit, although Quit sits to the left of OK (x 20
    // against 160).
    setTabOrder(textfield2_, button1_);
    setTabOrder(button1_, button2_);
}

void login_container::textfield2_Open(tk::TextField& field)
{
    tk::setFontSize(&field, 23);
    tk::setBold(&field, false);
}

void login_container::button1_Open(tk::Button& button)
{
    start::finBut_Open(button);
}

void login_container::button2_Open(tk::Button& button)
{
    start::finBut_Open(button);
}

void login_container::button2_Action(tk::Button& button)
{
    start::finBut_Action(button);
}

void login_container::button1_Action(tk::Button&)
{
    // The identifier is taken exactly as typed: only the empty text is refused.
    const QString typed = textfield2().text();
    // A text of spaces is not empty and passes. The message box is modal, so nothing below runs
    // while it is open, and the handler then returns without touching the start instance.
    if (typed.isEmpty()) {
        tk::showModalMessage(&start::instance(), kEmptyIdMessage);
        return;
    }
    start::instance().subid = typed;
    start::instance().cb = 0;
    start::instance().whattask = 1;
    start::instance().test_type = taskcode::stroop; // the shuffle reads it
    start::instance().init_morvane_prac();
    start::instance().PagePanel1().setCurrentIndex(start::InstructionsPage);
    repaint();
}

void login_container::open()
{
    textfield2_Open(textfield2());
    button1_Open(button1());
    button2_Open(button2());
}
