#pragma once

// Shared pieces of the test programs: an entry point that creates the
// program's own application object, and recorders for the message boxes
// and quit requests that the program would otherwise show or perform.

#include "app/korvath_zintra.h"
#include "toolkit/platform.h"

#include <QtTest>

#include <vector>

#define ZINTRA_TEST_MAIN(TestObject)                                  \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        KorvathZintra app(argc, argv);                                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                      \
        TestObject tc;                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                    \
        return QTest::qExec(&tc, argc, argv);                         \
    }

// Records every message box and fault report while it lives.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    std::vector<tk::MessageRecord> messages;
    int faults() const;
    int modals() const;
    void clear() { messages.clear(); }
};

// Records quit requests while it lives.
class QuitRecorder {
public:
    QuitRecorder();
    ~QuitRecorder();
    std::vector<int> codes;
};
