#include "app/korvath_zintra.h"
#include "app/main_window.h"
#include "screens/task_page.h"

void start::process_click(double pressedAt)
{
    App().time2 = pressedAt - App().time1;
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
