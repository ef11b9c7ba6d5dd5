/*
 * Builds the task page and drives a block through its three timers. The start button hides itself
 * and the review button and runs the one-second countdown. When the countdown reaches 0, the live
 * panel appears, the block clock starts and the trial counters reset before the first trial. The
 * block clock counts the progress bar down and ends the block, which stops all timers, writes the
 * data, and prepares the next block or shows the finish page. The 300 ms feedback timer hides the
 * marks and calls refresh_trial.
 */
#include "screens/task_page.h"

#include "app/main_window.h"
#include "screens/block_sequence.h"
#include "toolkit/guard.h"
#include "toolkit/platform.h"

task_disp::task_disp(QWidget* parent)
    : QWidget(parent)
{
    // Layout: 910 x 436, transparent, takes no focus itself.
    resize(910, 436);
    setFocusPolicy(Qt::NoFocus);
    CreateControls0();
}

void task_disp::CreateControls0()
{
    Button2_ = new tk::Button(this);
    Button2_->setObjectName(QStringLiteral("Button2"));
    tk::place(Button2_, 461, 386, 300, 50);
    Button2_->setCaption(QStringLiteral("Start the game"));
    Button2_->onAction = [this](tk::Button& b) { Button2_Action(b); };

    instr_but_ = new tk::Button(this);
    instr_but_->setObjectName(QStringLiteral("instr_but"));
    tk::place(instr_but_, 149, 386, 300, 50);
    instr_but_->setCaption(QStringLiteral("Review instructions again"));
    instr_but_->onAction = [this](tk::Button& b) { instr_but_Action(b); };

    task_countdown_ = std::make_unique<tk::ModeTimer>(1000);
    task_countdown_->name = QStringLiteral("task_countdown");
    task_countdown_->onAction = [this](tk::ModeTimer& t) { task_countdown_Action(t); };

    countd_tmr_ = std::make_unique<tk::ModeTimer>(1000);
    countd_tmr_->name = QStringLiteral("countd_tmr");
    countd_tmr_->onAction = [this](tk::ModeTimer& t) { countd_tmr_Action(t); };

    fb_tmr_ = std::make_unique<tk::ModeTimer>(300);
    fb_tmr_->name = QStringLiteral("fb_tmr");
    fb_tmr_->onAction = [this](tk::ModeTimer& t) { fb_tmr_Action(t); };

    stim_disp1_ = new stim_disp(this);
    stim_disp1_->setObjectName(QStringLiteral("stim_disp1"));
    tk::place(stim_disp1_, 6, 2, 900, 352);

    setTabOrder(Button2_, instr_but_);
}

void task_disp::Button2_Open(tk::Button& button)
{
    start::finBut_Open(button);
}

void task_disp::instr_but_Open(tk::Button& button)
{
    start::finBut_Open(button);
}

void task_disp::open()
{
    Button2_Open(Button2());
    instr_but_Open(instr_but());
    stim_disp1().open();
}

void task_disp::Button2_Action(tk::Button& button)
{
    start::instance().score_lbl().setText(QStringLiteral("0"));
    start::instance().clock_disp().setVisible(true);
    button.setVisible(false);
    instr_but().setVisible(false);
    // The countdown's first tick comes one second from now and counts down from w.countdown, which
    // blockEnd leaves at 3.
    countd_tmr().setMode(tk::ModeTimer::Multiple);
}

void task_disp::instr_but_Action(tk::Button&)
{
    start::instance().PagePanel1().setCurrentIndex(start::InstructionsPage);
    repaint();
}

void task_disp::countd_tmr_Action(tk::ModeTimer&)
{
    start& w = start::instance();
    w.countdown = w.countdown - 1;
    // Starting from 3, the ticks show 2, then 1, and at 0 start the block; any other value only
    // changes the count.
    switch (w.countdown) {
    case 2:
        w.clock_disp().setText(QStringLiteral("2"));
        break;
    case 1:
        w.clock_disp().setText(QStringLiteral("1"));
        break;
    case 0:
        // Block start.
        w.clock_disp().setVisible(false);
        // Turned off at 0, so no later tick takes the count below zero.
        countd_tmr().setMode(tk::ModeTimer::Off);
        w.task_disp1().stim_disp1().setVisible(true);
        // The block lasts 30 one-second ticks in practice and 90 otherwise; the bar's maximum
        // matches that count.
        if (w.is_prac) {
            w.taskcountdown = 30;
            w.ProgressBar1().setMaximumValue(30);
        } else {
            w.taskcountdown = 90;
            w.ProgressBar1().setMaximumValue(90);
        }
        w.task_disp1().task_countdown().setMode(tk::ModeTimer::Multiple);
        w.task_disp1().stim_disp1().fb1().setVisible(false);
        w.task_disp1().stim_disp1().fb1().left_fb().setVisible(false);
        w.task_disp1().stim_disp1().fb1().right_fb().setVisible(false);
        // The counters and score are reset and is_task_block is set before refresh_trial, since a
        // press scores only while is_task_block is true.
        w.counter = 0;
        w.trial = 0;
        w.score = 0;
        w.is_task_block = true;
        w.refresh_trial();
        break;
    default:
        break;
    }
}

void task_disp::task_countdown_Action(tk::ModeTimer&)
{
    start& w = start::instance();
    w.taskcountdown = w.taskcountdown - 1;
    // Practice example: the ticks put 29 down to 1 on the bar, and the thirtieth tick, at 0, ends
    // the block.
    if (w.taskcountdown != 0) {
        w.ProgressBar1().setRealValue(static_cast<double>(w.taskcountdown));
        return;
    }
    blockEnd();
}

void task_disp::blockEnd()
{
    start& w = start::instance();
    // All three timers stop first. A timer set off delivers no further tick, so no refresh_trial
    // runs after the block ends.
    w.task_disp1().countd_tmr().setMode(tk::ModeTimer::Off);
    w.task_disp1().task_countdown().setMode(tk::ModeTimer::Off);
    w.task_disp1().fb_tmr().setMode(tk::ModeTimer::Off);
    // A data file that cannot be written is reported; the run goes on.
    tk::guarded(QStringLiteral("writing the block's data file"), [&w] { w.writedata(); });
    w.PagePanel1().setCurrentIndex(start::InstructionsPage);
    repaint();
    w.countdown = 3;
    w.clock_disp().setText(QStringLiteral("3"));

    // is_prac is read before anything changes it, so chooseNextBlock sees the block that just
    // ended.
    const bool wasPractice = w.is_prac;
    const NextBlock next = chooseNextBlock(wasPractice, w.whattask, w.cb);
    // On finish, whattask and is_prac are left as they are.
    if (next.finish) {
        w.PagePanel1().setCurrentIndex(start::FinishPage);
        return;
    }
    w.test_type = next.test_type;
    switch (next.setup) {
    case BlockSetup::StroopPractice: w.init_morvane_prac(); break;
    case BlockSetup::StroopTest: w.init_morvane(); break;
    case BlockSetup::FlankerPractice: w.init_flank_prac(); break;
    case BlockSetup::FlankerTest: w.init_flank(); break;
    case BlockSetup::SimonPractice: w.init_simon_prac(); break;
    case BlockSetup::SimonTest: w.init_simon(); break;
    }
    w.show();
    w.raise();
    w.activateWindow();
    tk::raiseFaultBoxes(); // a report of this block end stays in sight
    // Only a practice block moves whattask on and clears is_prac; after a test block both stay as
    // they are for chooseNextBlock.
    if (wasPractice) {
        w.whattask = w.whattask + 1;
        w.is_prac = false;
    }
}

void task_disp::fb_tmr_Action(tk::ModeTimer& timer)
{
    start::instance().task_disp1().stim_disp1().fb1().left_fb().setVisible(false);
    start::instance().task_disp1().stim_disp1().fb1().right_fb().setVisible(false);
    // Turned off before refresh_trial, so the feedback timer is idle when the next trial begins.
    timer.setMode(tk::ModeTimer::Off);
    start::instance().refresh_trial();
}
