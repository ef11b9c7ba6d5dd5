#include "app/main_window.h"
#include "screens/stimulus_panel.h"
#include "toolkit/micro_clock.h"

namespace {
const QColor kCorrectColour(0x00, 0xFF, 0x00);
const QColor kWrongColour(0xFF, 0x00, 0x00);
} // namespace

bool stim_disp::resp_but_MouseDown(tk::Label& label, int, int)
{
    // The reaction ends when the press reaches the program: the clock is
    // read before the feedback is drawn, so that drawing it (half a
    // millisecond, several under load) is not counted as reaction time.
    const double pressedAt = tk::microseconds();
    const bool left = label.index() == 0;

    // The example display on the instruction screen only shows; its presses
    // change nothing.
    QWidget* host = parentWidget();
    if (!host)
        throw std::logic_error("a stimulus panel without a container");
    if (host->objectName() == kExampleHostName)
        return false;

    fb1().setVisible(true);
    resp_but(0).setEnabled(false);
    resp_but(1).setEnabled(false);
    if (!start::instance().is_task_block)
        return false;

    const QString code = left ? QStringLiteral("R1") : QStringLiteral("R2");
    const bool correct = start::instance().answer[start::instance().counter] == code;

    if (left) {
        fb1().OvalL().setVisible(true);
        fb1().OvalR().setVisible(false);
    } else {
        fb1().OvalL().setVisible(false);
        fb1().OvalR().setVisible(true);
    }
    tk::Label& mark = left ? fb1().left_fb() : fb1().right_fb();
    mark.setVisible(true);
    mark.setText(correct ? kTickMark : kCrossMark);
    mark.setTextColor(correct ? kCorrectColour : kWrongColour);

    start& w = start::instance();
    w.score = correct ? w.score + 1 : w.score - 1;
    w.data_trial_acc[w.trial] = correct ? 1 : 0;
    w.data_trialScore[w.trial] = w.score;
    w.data_response[w.trial] = code;

    w.process_click(pressedAt);
    return false;
}
