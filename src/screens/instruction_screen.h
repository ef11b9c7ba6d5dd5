#pragma once

#include "screens/stimulus_panel.h"
#include "toolkit/widgets.h"

#include <cstdint>

// The instruction screen: the block's instruction text, an example display
// with three short labels around it, and the button to the task page.
class instruc_disp : public QWidget {
public:
    explicit instruc_disp(QWidget* parent);

    tk::Button& Button1() const { return *Button1_; }
    stim_disp& stim_disp1() const { return *stim_disp1_; }
    tk::Label& instructions_lbl() const { return *instructions_lbl_; }
    tk::Label& instr_lbl(std::int64_t index) const { return instr_lbl_(index); } // 0 top, 1 left, 2 right

    void Button1_Open(tk::Button& button);
    void Button1_Action(tk::Button& button); // the instruction confirmation
    void Event_Open();

    // Runs the open handlers of the screen and of everything in it.
    void open();

private:
    void CreateControls0();

    tk::Button* Button1_ = nullptr;
    stim_disp* stim_disp1_ = nullptr;
    tk::Label* instructions_lbl_ = nullptr;
    tk::ControlSet<tk::Label> instr_lbl_;
};
