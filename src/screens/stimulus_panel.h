#pragma once

#include "screens/feedback_strip.h"
#include "toolkit/widgets.h"

#include <cstdint>

// The view on which a trial is shown and answered: the stimulus label across
// the top, the feedback strip below it, and the two response labels, each in
// a rounded frame. The program has two: the live panel of the task page and
// the example display of the instruction screen, whose presses are ignored.
class stim_disp : public QWidget {
public:
    explicit stim_disp(QWidget* parent);

    tk::Shape& RoundRectangle1() const { return *RoundRectangle1_; }
    tk::Shape& RoundRectangle2() const { return *RoundRectangle2_; }
    tk::Label& stimword_lbl() const { return *stimword_lbl_; }
    fb& fb1() const { return *fb1_; }
    tk::Label& resp_but(std::int64_t index) const { return resp_but_(index); }

    // A press on either response label (index 0 left, 1 right).
    bool resp_but_MouseDown(tk::Label& label, int x, int y);

    // Opening styles: the stimulus and both response labels 80 points, bold.
    void Event_Open();
    // Runs this panel's open handlers and its strip's.
    void open();

private:
    void CreateControls0();

    tk::Shape* RoundRectangle1_ = nullptr;
    tk::Shape* RoundRectangle2_ = nullptr;
    tk::Label* stimword_lbl_ = nullptr;
    fb* fb1_ = nullptr;
    tk::ControlSet<tk::Label> resp_but_;
};

// The name that the example display's container carries: a press on a panel
// inside a container of this name is ignored.
inline const QString kExampleHostName = QStringLiteral("_start._wrapper_instruc");
