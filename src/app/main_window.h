#pragma once

#include "app/experiment_state.h"
#include "data/working_folder.h"
#include "toolkit/widgets.h"

#include <cstdint>

class task_disp;
class instruc_disp;
class login_container;

// The program's one window. It holds the whole experiment state (it derives
// from ExperimentState), owns the page panel with the four pages and every
// control, and carries the work that several screens share: the block
// set-ups, the shuffle, trial presentation, the scoring step and the block
// data file. Every screen reaches it through start::instance().
class start : public QWidget, public ExperimentState {
public:
    // The single-instance accessor: creates and opens the window on the
    // first call, returns the same window on every later one.
    static start& instance();
    // True once the window exists.
    static bool exists();
    // Deletes the window, at the end of the program (and in tests, so that
    // the next instance() builds a fresh one; a run has exactly one window).
    static void discardInstance();

    // Page index of the page panel.
    enum Page { LoginPage = 0, InstructionsPage = 1, TaskPage = 2, FinishPage = 3 };

    // Control accessors.
    tk::PagePanel& PagePanel1() const { return *PagePanel1_; }
    task_disp& task_disp1() const { return *task_disp1_; }
    tk::Label& clock_disp() const { return *clock_disp_; }
    instruc_disp& instruc() const { return *instruc_; }
    tk::Label& score_lbl() const { return *score_lbl_; }
    tk::ProgressBar& ProgressBar1() const { return *ProgressBar1_; }
    tk::Label& score_lbl1() const { return *score_lbl1_; }
    tk::Label& score_lbl2() const { return *score_lbl2_; }
    tk::Label& finMsg() const { return *finMsg_; }
    tk::Label& vers() const { return *vers_; }
    tk::Button& finBut() const { return *finBut_; }
    login_container& login_container1() const { return *login_container1_; }
    tk::Label& vers1() const { return *vers1_; }
    tk::Label& quitb() const { return *quitb_; }

    // The one style of every push button: 20 points, bold.
    static void finBut_Open(tk::Button& button);
    // The quit request with exit code 0 (finish button, login Quit button).
    static void finBut_Action(tk::Button& button);
    // The quit corner.
    static bool quitb_MouseDown(tk::Label& label, int x, int y);

    // The window's opening: countdown armed, timers off, labels styled, full
    // screen, quit corner and page panel placed, version shown, login page,
    // language file read.
    void Event_Open();

    // Block set-ups.
    void init_morvane_prac();
    void init_morvane();
    void init_flank_prac();
    void init_flank();
    void init_simon_prac();
    void init_simon();

    void rand_set();      // new random order of the trial table
    void refresh_trial(); // shows row `counter` and opens it for a response
    // The scoring step after a scored response; `pressedAt` is the clock
    // reading taken when the press reached the program.
    void process_click(double pressedAt);
    void writedata();     // the block data file of the block that has just ended

    // The working directory as it was when the window was made, held open:
    // the data folders lie in it, wherever it has been moved since.
    const WorkingFolder& workingFolder() const { return workingFolder_; }

private:
    start();
    ~start() override;

    void Layout();
    void CreateControls();
    void CreateControls0();
    void openControls();        // every control's open handler, then Event_Open
    void readLanguageFile();    // last step of Event_Open

    tk::PagePanel* PagePanel1_ = nullptr;
    task_disp* task_disp1_ = nullptr;
    tk::Label* clock_disp_ = nullptr;
    instruc_disp* instruc_ = nullptr;
    tk::Label* score_lbl_ = nullptr;
    tk::ProgressBar* ProgressBar1_ = nullptr;
    tk::Label* score_lbl1_ = nullptr;
    tk::Label* score_lbl2_ = nullptr;
    tk::Label* finMsg_ = nullptr;
    tk::Label* vers_ = nullptr;
    tk::Button* finBut_ = nullptr;
    login_container* login_container1_ = nullptr;
    tk::Label* vers1_ = nullptr;
    tk::Label* quitb_ = nullptr;

    WorkingFolder workingFolder_;
};
