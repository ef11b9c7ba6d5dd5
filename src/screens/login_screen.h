#pragma once

#include "toolkit/widgets.h"

// The login screen: the participant identifier field with its label, the
// OK button that starts the run and the Quit button.
class login_container : public QWidget {
public:
    explicit login_container(QWidget* parent);

    tk::TextField& textfield2() const { return *textfield2_; }
    tk::Button& button1() const { return *button1_; }
    tk::Button& button2() const { return *button2_; }
    tk::Label& Label1() const { return *Label1_; }

    void textfield2_Open(tk::TextField& field);
    void button1_Open(tk::Button& button);
    void button2_Open(tk::Button& button);
    void button1_Action(tk::Button& button); // the login confirmation
    void button2_Action(tk::Button& button); // quit

    // Runs the open handlers of the screen's controls.
    void open();

private:
    void CreateControls0();

    tk::TextField* textfield2_ = nullptr;
    tk::Button* button1_ = nullptr;
    tk::Button* button2_ = nullptr;
    tk::Label* Label1_ = nullptr;
};

// The one message the participant can get on the login page.
inline const QString kEmptyIdMessage = QStringLiteral("Please enter an ID to continue");
