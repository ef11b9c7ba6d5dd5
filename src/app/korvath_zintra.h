#pragma once

#include <QApplication>

// The application object: owns the event loop and the version data, and
// carries the three reaction-time fields from trial display to scoring.
class KorvathZintra : public QApplication {
public:
    KorvathZintra(int& argc, char** argv);

    // Does nothing; kept as the object's own start-up step.
    void Constructor() {}

    // Version data, fixed for the life of the program.
    static constexpr int MajorVersion = 2;
    static constexpr int MinorVersion = 0;
    static constexpr int BugVersion = 0;
    static constexpr int NonReleaseVersion = 49;
    static constexpr int StageCode = 3; // final release
    static constexpr const char* ShortVersion = "1.0";

    double time1 = 0.0; // microsecond clock reading when the trial became answerable
    double time2 = 0.0; // microseconds from time1 to the start of the scoring step
    double time3 = 0.0; // time2 / 1000: the reaction time in milliseconds
};

// A file-size limit (ulimit -f) must not end the session: with its signal
// ignored, a write past the limit fails with EFBIG, and the data file keeps
// its whole rows. Called first thing in main, before Qt writes anything (a
// warning on a stderr redirected to a file already at the limit would
// otherwise end the program at start-up).
void ignoreFileSizeLimitSignal();

// The one application object.
KorvathZintra& App();
