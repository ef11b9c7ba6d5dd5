#pragma once

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

// Our thin layer over Qt widgets: the few behaviours the screens are built
// from that plain Qt widgets lack or do differently.
namespace tk {

// Font sizes of the design are points on a 72-dpi display, where one point
// is one logical pixel; they are applied as pixel sizes so that every text
// fits its designed box on any screen.
void setFontSize(QWidget* w, double points);
void setBold(QWidget* w, bool bold);

// A plain-text label. Opaque labels paint their whole area in the window's
// black first; transparent ones paint only their text. The text colour is
// the same whether the label is enabled or not.
//
// A label takes mouse presses when it has a mouse-down handler: the press
// itself counts (not the release), every press counts exactly once, and a
// disabled label receives none. Qt delivers the second press of a quick pair
// (inside the desktop's double-click interval, at about the same spot) only
// as a double click: that is a press like any other. Where a platform
// delivers one press both as a press and as a double click, the two carry
// the same time stamp, and count once.
class Label : public QLabel {
public:
    explicit Label(QWidget* parent, std::int64_t index = -1);

    std::int64_t index() const { return index_; } // place in a control set, -1 if none

    void setTextColor(const QColor& colour);
    QColor textColor() const;
    void setOpaque(bool opaque);
    void setHorizontalAlignment(Qt::Alignment horizontal); // keeps vertical centring

    std::function<bool(Label&, int x, int y)> onMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void press(QMouseEvent* event);
    std::int64_t index_;
    // The time stamp of the last press counted: a double click with it is
    // that same press again.
    std::uint64_t pressTimestamp_ = 0;
};

// A push button with a black caption taken as plain text ("&" is shown,
// never turned into a keyboard mnemonic). It never takes the keyboard
// focus, so no key can press it.
class Button : public QPushButton {
public:
    explicit Button(QWidget* parent);
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    std::function<void(Button&)> onAction;

private:
    QString caption_;
};

// A single-line text field whose hint shows while it is empty.
class TextField : public QLineEdit {
public:
    explicit TextField(QWidget* parent);
};

// A progress bar with a whole-number maximum and a real value.
class ProgressBar : public QProgressBar {
public:
    explicit ProgressBar(QWidget* parent);
    void setMaximumValue(std::int64_t maximum);
    void setRealValue(double value);
    double realValue() const { return value_; }

private:
    double value_ = 0.0;
};

// Filled shapes with a border: a circle (or ellipse) and a rectangle whose
// corners are rounded by the given corner width and height.
class Shape : public QWidget {
public:
    Shape(QWidget* parent, bool oval);
    void setBorder(const QColor& colour, int thickness);
    void setFill(const QColor& colour);
    void setCorner(int width, int height);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool oval_;
    QColor border_ = Qt::white;
    int thickness_ = 1;
    QColor fill_ = Qt::black;
    int cornerWidth_ = 0;
    int cornerHeight_ = 0;
};

// A container of pages selected by index; only the selected page shows.
// Pages paint nothing of their own.
class PagePanel : public QStackedWidget {
public:
    PagePanel(QWidget* parent, int pages);
    QWidget* page(int index) const;
};

// Controls of one kind addressed by index, as the screens' control sets.
// An index without a member is an error, never a silent no-op.
template <typename T>
class ControlSet {
public:
    void add(T* member) { members_[member->index()] = member; }
    T& operator()(std::int64_t index) const
    {
        auto it = members_.find(index);
        if (it == members_.end())
            throw std::out_of_range("control set has no member " + std::to_string(index));
        return *it->second;
    }

private:
    std::map<std::int64_t, T*> members_;
};

// Places a child at design coordinates.
void place(QWidget* w, int left, int top, int width, int height);

} // namespace tk
