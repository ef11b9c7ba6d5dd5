#pragma once

#include "screens/stimulus_panel.h"
#include "toolkit/mode_timer.h"
#include "toolkit/widgets.h"

#include <memory>

// The task page: the start and review buttons, the three timers (block
// clock, pre-block countdown, feedback period) and the live stimulus panel.
class task_disp : public QWidget {
public:
    explicit task_disp(QWidget* parent);

    tk::Button& Button2() const { return *Button2_; }
    tk::Button& instr_but() const { return *instr_but_; }
    tk::ModeTimer& task_countdown() const { return *task_countdown_; }
    tk::ModeTimer& countd_tmr() const { return *countd_tmr_; }
    tk::ModeTimer& fb_tmr() const { return *fb_tmr_; }
    stim_disp& stim_disp1() const { return *stim_disp1_; }

    void Button2_Open(tk::Button& button);
    void instr_but_Open(tk::Button& button);
    void Button2_Action(tk::Button& button);     // start: the 3-2-1 countdown
    void instr_but_Action(tk::Button& button);   // back to the instructions
    void countd_tmr_Action(tk::ModeTimer& timer);     // countdown step, block start
    void task_countdown_Action(tk::ModeTimer& timer); // block clock, block end
    void fb_tmr_Action(tk::ModeTimer& timer);         // end of the feedback period

    // Runs the open handlers of the page's controls.
    void open();

private:
    void CreateControls0();
    void blockEnd();

    tk::Button* Button2_ = nullptr;
    tk::Button* instr_but_ = nullptr;
    std::unique_ptr<tk::ModeTimer> task_countdown_;
    std::unique_ptr<tk::ModeTimer> countd_tmr_;
    std::unique_ptr<tk::ModeTimer> fb_tmr_;
    stim_disp* stim_disp1_ = nullptr;
};
