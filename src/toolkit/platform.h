#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

// The few places where the program meets the desktop outside its own
// window: message boxes, the quit request and the executable's location.
// Each has a seam so that tests can observe it instead of blocking on it.
namespace tk {

// The modal message the participant must dismiss (the empty-identifier check).
void showModalMessage(QWidget* parent, const QString& text);

// A fault the program survives: one line on stderr naming what failed and
// why, and a box that does not stop the program. The box lies at the top of
// the screen, above the program's window, no taller than the fault box
// height limit, so that it covers neither the identifier field nor the
// stimulus and the options; what failed (in bold) and why are shown whole in
// a read-only text area that scrolls when they do not fit. A new box goes on
// top of the boxes still open, which stay open below it. It takes no
// keyboard focus and ignores every key, so a stray key cannot dismiss it
// unseen; only its OK button closes it.
void reportFault(const QString& what, const QString& why);

// The tallest a fault box may be, a window manager's title bar and borders
// included. The window opening sets it from its layout on the screen; until
// then it is the default, the limit on the smallest supported screen.
inline constexpr int kDefaultFaultBoxHeightLimit = 234;
void setFaultBoxHeightLimit(int pixels);

// Where a fault box of the given size goes on a screen: centred at the top.
QPoint faultBoxTopLeft(const QSize& box, const QRect& screen);

// Puts every open fault box back above the program's window, in the order
// they were opened: the newest report on top, the older ones below it.
// Without a window manager nothing else keeps them there once the window is
// raised.
void raiseFaultBoxes();

// Only a line on stderr (for conditions that are no fault).
void logNotice(const QString& text);

// The quit request: ends the event loop with the exit code.
void requestQuit(int exitCode);

// Absolute path of the running executable.
QString executableFilePath();

// Seams for tests.
struct MessageRecord {
    bool modal;
    QString title;
    QString text;
};
void setMessageSinkForTests(std::function<void(const MessageRecord&)> sink);
void setQuitSinkForTests(std::function<void(int)> sink);
void setExecutableFilePathForTests(const QString& path); // empty: the real one

} // namespace tk
