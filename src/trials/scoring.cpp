#include "app/korvath_zintra.h"
#include "app/main_window.h"
#include "screens/task_page.h"
#include "toolkit/micro_clock.h"

void start::process_click()
{
    // The clock first: everything after it stays out of the reaction time.
    App().time2 = tk::microseconds() - App().time1;
    App().time3 = App().time2 / 1000.0;
    data_trial_rt[trial] = App().time3;

    start::instance().score_lbl().setText(QString::number(score));
    trial = trial + 1;

    // After the table's last row (15, or 7 in the Simon table) the next pass
    // gets a new order.
    if (counter == answer.upperBound()) {
        rand_set();
        counter = 0;
    } else {
        counter = counter + 1;
    }

    start::instance().task_disp1().fb_tmr().setMode(tk::ModeTimer::Single);
}
