#pragma once

#include "toolkit/widgets.h"

// The marks of the feedback strip.
inline const QString kTickMark = QStringLiteral("\u2713");
inline const QString kCrossMark = QStringLiteral("\u2717");

// The feedback strip between the stimulus and the two options: a circle at
// each end, each with a mark label lying on it. The right-hand pair keeps
// its distance from the strip's right edge, so it follows the strip's width.
class fb : public QWidget {
public:
    explicit fb(QWidget* parent);

    tk::Shape& OvalR() const { return *OvalR_; }
    tk::Shape& OvalL() const { return *OvalL_; }
    tk::Label& right_fb() const { return *right_fb_; }
    tk::Label& left_fb() const { return *left_fb_; }

    // Opening styles: both marks 50 points, bold.
    void Event_Open();

    // Moves the right-hand pair to keep its design distance (0) from the
    // right edge; runs on every resize and once after the strip is placed.
    void followRightEdge();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls0();

    tk::Shape* OvalR_ = nullptr;
    tk::Shape* OvalL_ = nullptr;
    tk::Label* right_fb_ = nullptr;
    tk::Label* left_fb_ = nullptr;
    int designWidth_ = 600;
};
