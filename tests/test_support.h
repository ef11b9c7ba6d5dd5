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
        ignoreFileSizeLimitSignal();                                  \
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

#include <QTemporaryDir>

#include <optional>

class start;

// A language file made of the given texts, one element per entry.
QByteArray languageXml(const QStringList& texts, bool declaration = true);

// 27 texts that differ from each other and from every design text.
QStringList distinctLanguageTexts();

// The language file shipped with the program.
QByteArray shippedLanguageXml();

// A fresh main window for one test: timers off the clock, message boxes and
// quit requests recorded, the executable placed in a temporary folder whose
// "Resources" holds the given language file (none: a Resources folder
// without one; the folder can also be left out), and a temporary working
// directory for data files.
class WindowFixture {
public:
    enum class Resources { WithFile, WithoutFile, NoFolder };
    explicit WindowFixture(std::optional<QByteArray> language = shippedLanguageXml(),
                           Resources resources = Resources::WithFile);
    ~WindowFixture();

    start& window();          // creates and opens it on first use
    QString dataDir() const { return work_.path(); }

    MessageRecorder messages;
    QuitRecorder quits;

private:
    QTemporaryDir exeDir_;
    QTemporaryDir work_;
    QString oldCwd_;
};

#include "trials/shuffle.h"

// Sort keys from a script (repeated when it runs out), counting reseeds
// and draws; installed as the program's source while it lives.
class ScriptedKeys : public SortKeySource {
public:
    explicit ScriptedKeys(std::vector<std::int64_t> script = {7});
    ~ScriptedKeys() override;
    void reseed() override { ++reseeds; }
    std::int64_t next() override;
    int reseeds = 0;
    int draws = 0;

private:
    std::vector<std::int64_t> script_;
};

// A clock the test moves by hand, in microseconds; installed while it lives.
class ManualClock {
public:
    explicit ManualClock(double start = 1'000'000.0);
    ~ManualClock();
    void advance(double microseconds) { now += microseconds; }
    double now;
};

// The rows of the trial table as text tuples (for order-insensitive checks).
QStringList tableRows(const ExperimentState& s);

// The bytes of a file (empty when it cannot be read).
QByteArray readBytes(const QString& path);
// Every entry of a folder, hidden ones too, by name.
QStringList allEntries(const QString& folder);
// Records of a CSV text; quoted fields may hold commas, doubled quotes and
// line breaks. A last line without "\n" still counts as a record.
QList<QStringList> parseCsv(const QString& text);
QList<QStringList> readCsv(const QString& path);

// A real press and release at the centre of a control, delivered through
// its window as the windowing system would.
void pressOn(QWidget& target);
// A press and release at the centre of a control, handed to Qt as the
// windowing system hands them, with its time stamp in milliseconds. A
// press at the same spot within the double-click interval of the one
// before reaches the widgets, as on a real desktop, only as a double click.
// Presses made with QTest afterwards never pair with it.
void pressStamped(QWidget& target, int timestamp);
// A real press on a response label of the task page's live panel.
void pressResponse(start& w, int side);
// The identifier typed and OK pressed on the login page.
void login(start& w, const QString& id);
// Login, confirm and start press: the countdown is running.
void toCountdown(start& w, const QString& id = QStringLiteral("P07"));
// The countdown's three ticks: the block starts.
void startBlock(start& w);
// The block clock's remaining ticks: the block ends.
void endBlock(start& w);

#include <sys/resource.h>

// Caps the size of the files this process writes while it lives. A write
// past the cap fails with EFBIG because the test's main, like the program's,
// ignores SIGXFSZ first thing (the cap does not do it for the test).
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes);
    ~FileSizeCap();
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

#include "data/file_system_calls.h"

#include <map>

// The system calls of the data-file writer, by name. OpenFolderForReading
// is an OpenAt of a folder for reading (not only as a place to name things
// in, O_PATH): refused, such a folder opens as a drop folder (mode 0311)
// does for a lab user.
enum class Call {
    OpenAt, MkdirAt, Write, Ftruncate, Fsync, Close, RenameNoReplace, LinkAt, UnlinkAt, RenameAt, ReadLink,
    OpenFolderForReading,
};

// One way a system call is made to fail.
struct CallFault {
    Call call;
    int err;
    QByteArray name = {}; // only calls that name an entry containing this (empty: any)
    int nth = 0;          // only the nth such call, counted from 1 (0: every one)
    bool lostReply = false; // the call takes effect, and still fails, as when its reply is lost on a network share
};

// One call the writer made, in the order made.
struct CallRecord {
    Call call;
    int fd = -1;          // the descriptor it was made on (Write, Ftruncate, Fsync, Close), else the folder's
    QByteArray name = {}; // the entry it named (for a rename or a link: the new name)
    int result = 0;       // what it returned (OpenAt: the new descriptor)
    int err = 0;          // the error number it failed with; 0 when it did not fail
};

// While it lives, the writer's system calls fail as listed, each with its
// error number and without its effect unless the fault says its reply was
// lost (a failing close still releases the descriptor); every other call
// is the system's own. Every call is recorded.
class FailingCalls {
public:
    explicit FailingCalls(QList<CallFault> faults = {});
    ~FailingCalls();
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

    const std::vector<CallRecord>& calls() const { return calls_; }

private:
    // The fault this call is to get, if any (it then fails with errno set).
    const CallFault* fault(Call call, const char* name = nullptr);
    // Makes the call, or fails it as the faults say, and records it.
    template <typename Real>
    auto make(Call call, int fd, const char* name, Real real, const CallFault* extra = nullptr);
    QList<CallFault> faults_;
    std::map<int, int> seen_; // calls seen so far, by fault
    std::vector<CallRecord> calls_;
};
