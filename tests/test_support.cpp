/*
 * Provides shared test helpers. The recorders and overrides each install a hook for the toolkit or
 * the trial code while they live, and their destructors put the default back. WindowFixture
 * discards the single start window, puts timers into manual drive, and builds a temporary
 * executable folder with an optional Resources/language.xml. It also points the working directory
 * at a scratch folder and restores everything afterwards. The driving helpers take the window from
 * login through instructions and countdown to the end of a block, by clicks or by mouse events
 * sent to the native window. FailingCalls wraps every file system call, injects errors by call
 * kind, name and occurrence, and logs each call.
 */
#include "test_support.h"

MessageRecorder::MessageRecorder()
{
    // Every toolkit message is captured here for as long as the recorder lives. The destructor
    // passes an empty function to remove the sink.
    tk::setMessageSinkForTests([this](const tk::MessageRecord& m) { messages.push_back(m); });
}

MessageRecorder::~MessageRecorder()
{
    tk::setMessageSinkForTests({});
}

int MessageRecorder::faults() const
{
    // Counts only the non-modal messages. modals() is then the rest of the total.
    int n = 0;
    for (const auto& m : messages)
        n += m.modal ? 0 : 1;
    return n;
}

int MessageRecorder::modals() const
{
    return static_cast<int>(messages.size()) - faults();
}

QuitRecorder::QuitRecorder()
{
    tk::setQuitSinkForTests([this](int code) { codes.push_back(code); });
}

QuitRecorder::~QuitRecorder()
{
    tk::setQuitSinkForTests({});
}

#include "app/main_window.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "toolkit/micro_clock.h"
#include "toolkit/mode_timer.h"
#include "trials/shuffle.h"

#include <QDir>
#include <QFile>

// Builds one element per text, named e0, e1 and so on, with HTML escaping: "a<b" becomes
// <e0>a&lt;b</e0>. The XML declaration is added only when asked for.
QByteArray languageXml(const QStringList& texts, bool declaration)
{
    QByteArray xml;
    if (declaration)
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<language>\n";
    for (int i = 0; i < texts.size(); ++i) {
        QString escaped = texts.at(i).toHtmlEscaped();
        xml += QStringLiteral("<e%1>%2</e%1>\n").arg(i).arg(escaped).toUtf8();
    }
    xml += "</language>\n";
    return xml;
}

QStringList distinctLanguageTexts()
{
    QStringList texts;
    // The 27 texts "text 0" to "text 26" are all different, so a test can tell which entry ended
    // up where.
    for (int i = 0; i < 27; ++i)
        texts << QStringLiteral("text %1").arg(i);
    return texts;
}

QByteArray shippedLanguageXml()
{
    QFile file(QStringLiteral(ZINTRA_SOURCE_DIR "/resources/language.xml"));
    // qFatal ends the whole test run, since no test can go on without the shipped file.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the shipped language file");
    return file.readAll();
}

WindowFixture::WindowFixture(std::optional<QByteArray> language, Resources resources)
{
    // Discards any window left over from an earlier test, so that window() builds a new one under
    // the settings made below.
    start::discardInstance();
    // The helpers below advance timers by calling fire() themselves.
    tk::ModeTimer::setManualDrive(true);
    const QString exe = exeDir_.filePath(QStringLiteral("zintra-task"));
    // NoFolder creates nothing. Any other mode creates the Resources folder, and the language file
    // is written only with WithFile and a given text. The executable path is only recorded, and no
    // file is made for it.
    if (resources != Resources::NoFolder) {
        QDir(exeDir_.path()).mkdir(QStringLiteral("Resources"));
        if (resources == Resources::WithFile && language) {
            QFile file(exeDir_.filePath(QStringLiteral("Resources/language.xml")));
            if (!file.open(QIODevice::WriteOnly) || file.write(*language) != language->size())
                qFatal("cannot write a language file");
        }
    }
    tk::setExecutableFilePathForTests(exe);
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(work_.path());
}

WindowFixture::~WindowFixture()
{
    // The window is discarded before the working directory and the overrides are restored.
    start::discardInstance();
    QDir::setCurrent(oldCwd_);
    tk::setExecutableFilePathForTests(QString());
    tk::setMicroClockForTests({});
    setSortKeySourceForTests(nullptr);
}

start& WindowFixture::window()
{
    return start::instance();
}

ScriptedKeys::ScriptedKeys(std::vector<std::int64_t> script)
    : script_(std::move(script))
{
    setSortKeySourceForTests(this);
}

ScriptedKeys::~ScriptedKeys()
{
    setSortKeySourceForTests(nullptr);
}

std::int64_t ScriptedKeys::next()
{
    // Cycles through the script: with {3, 1}, draws give 3, 1, 3, 1, and so on.
    return script_[static_cast<std::size_t>(draws++) % script_.size()];
}

ManualClock::ManualClock(double start)
    : now(start)
{
    // The clock returns whatever the test last stored in now.
    tk::setMicroClockForTests([this] { return now; });
}

ManualClock::~ManualClock()
{
    tk::setMicroClockForTests({});
}

QStringList tableRows(const ExperimentState& s)
{
    QStringList rows;
    // Row count follows cond_name, and each row's eight cells are joined with '|'.
    for (std::int64_t i = 0; i < s.cond_name.size(); ++i)
        rows << QStringList{s.cond_name[i], s.stimword[i], s.stimcolor[i], s.resp1word[i], s.resp1color[i],
                            s.resp2word[i], s.resp2color[i], s.answer[i]}
                    .join(QLatin1Char('|'));
    return rows;
}

QStringList allEntries(const QString& folder)
{
    // Hidden and system entries are included, while "." and ".." are left out. The list is sorted
    // by name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Records of a CSV text; quoted fields may hold commas, doubled quotes and
// line breaks. A last line without "\n" still counts as a record.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, a doubled quote becomes one literal quote: "a""b" gives a"b.
        if (quoted && c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
            field += c;
            ++i;
        } else if (c == u'"') {
            // Any other quote only switches the quoted state and is itself dropped, even in the
            // middle of a field.
            quoted = !quoted;
        } else if (!quoted && c == u',') {
            fields << std::exchange(field, {});
        } else if (!quoted && c == u'\n') {
            fields << std::exchange(field, {});
            records << std::exchange(fields, {});
        } else {
            field += c;
        }
    }
    // A text ending in "\n" adds nothing more here. "a," ends with the record ["a", ""], and "a,b"
    // ends with ["a", "b"].
    if (!field.isEmpty() || !fields.isEmpty())
        records << (fields << field);
    return records;
}

QList<QStringList> readCsv(const QString& path)
{
    return parseCsv(QString::fromUtf8(readBytes(path)));
}


void pressOn(QWidget& target)
{
    QWidget* window = target.window();
    // Presses at the target's centre, given in its top-level window's coordinates, which is what
    // the QTest window overloads expect.
    const QPoint at = target.mapTo(window, target.rect().center());
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
}

#include <QStyleHints>

#include <algorithm>

void pressStamped(QWidget& target, int timestamp)
{
    QWindow* window = target.window()->windowHandle();
    const QPoint at = target.mapTo(target.window(), target.rect().center());
    const QPointF global = window->mapToGlobal(at);
    // Both events carry the caller's timestamp, so that code measuring the time between presses
    // sees exactly these values.
    qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, timestamp);
    qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, timestamp);
    qApp->processEvents();
    // Moves QTest's own timestamp past this press plus the double-click interval, so that a later
    // QTest press is not paired with this one as a double click.
    QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp,
                                         timestamp + QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
}

void pressResponse(start& w, int side)
{
    pressOn(w.task_disp1().stim_disp1().resp_but(side));
}

void login(start& w, const QString& id)
{
    w.login_container1().textfield2().setText(id);
    w.login_container1().button1().click();
}

void toCountdown(start& w, const QString& id)
{
    login(w, id);
    w.instruc().Button1().click();
    // Login, then the instruction screen's button, then the task page's button lead to the
    // countdown.
    w.task_disp1().Button2().click();
}

void startBlock(start& w)
{
    // Three firings match the starting countdown of 3.
    for (int i = 0; i < 3; ++i)
        w.task_disp1().countd_tmr().fire();
}

void endBlock(start& w)
{
    // Takes the count once before the loop, so the number of ticks stays fixed while the ticks
    // run.
    const std::int64_t ticks = w.taskcountdown;
    for (std::int64_t i = 0; i < ticks; ++i)
        w.task_disp1().task_countdown().fire();
}


FileSizeCap::FileSizeCap(rlim_t bytes)
{
    // Only the soft limit is lowered. active_ is true only when the cap fits under the hard
    // maximum and setrlimit succeeds. The destructor restores both saved limits.
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit cap = saved_;
    cap.rlim_cur = bytes;
    active_ = bytes <= saved_.rlim_max && setrlimit(RLIMIT_FSIZE, &cap) == 0;
}

FileSizeCap::~FileSizeCap()
{
    setrlimit(RLIMIT_FSIZE, &saved_);
}

#include <cerrno>

#include <fcntl.h>

template <typename Real>
auto FailingCalls::make(Call call, int fd, const char* name, Real real, const CallFault* extra)
{
    // A fault matching this call kind and name takes priority, and extra is used only when none
    // matches.
    const CallFault* f = fault(call, name);
    if (!f)
        f = extra;
    decltype(real()) rc = -1;
    // A faulted call is skipped, except for a "lost reply" fault or a close, which run the real
    // call and are then reported as failed.
    if (!f || f->lostReply || call == Call::Close)
        rc = real();
    if (f) {
        rc = -1;
        errno = f->err;
    }
    // The errno value is saved because push_back may allocate and change errno. It is restored so
    // that the caller sees the value reported for the call.
    const int saved = errno;
    calls_.push_back({call, fd, name ? QByteArray(name) : QByteArray(), static_cast<int>(rc), rc < 0 ? saved : 0});
    errno = saved;
    return rc;
}

FailingCalls::FailingCalls(QList<CallFault> faults)
    : faults_(std::move(faults))
{
    const FileSystemCalls real = systemFileCalls();
    FileSystemCalls calls = real;
    calls.openat = [this, real](int dir, const char* name, int flags, mode_t mode) {
        // A folder opened for reading, that is O_DIRECTORY without O_PATH, can also match
        // OpenFolderForReading faults. These are used only when no OpenAt fault matches.
        const bool readingFolder = (flags & O_DIRECTORY) && !(flags & O_PATH);
        const CallFault* reading = readingFolder ? fault(Call::OpenFolderForReading, name) : nullptr;
        return make(Call::OpenAt, dir, name, [&] { return real.openat(dir, name, flags, mode); }, reading);
    };
    calls.mkdirat = [this, real](int dir, const char* name, mode_t mode) {
        return make(Call::MkdirAt, dir, name, [&] { return real.mkdirat(dir, name, mode); });
    };
    calls.write = [this, real](int fd, const void* data, size_t size) -> ssize_t {
        return make(Call::Write, fd, nullptr, [&] { return real.write(fd, data, size); });
    };
    calls.ftruncate = [this, real](int fd, off_t length) {
        return make(Call::Ftruncate, fd, nullptr, [&] { return real.ftruncate(fd, length); });
    };
    calls.fsync = [this, real](int fd) { return make(Call::Fsync, fd, nullptr, [&] { return real.fsync(fd); }); };
    calls.close = [this, real](int fd) { return make(Call::Close, fd, nullptr, [&] { return real.close(fd); }); };
    calls.renameNoReplace = [this, real](int fromDir, const char* from, int toDir, const char* to) {
        // Renames and links are logged under the destination's folder and name.
        return make(Call::RenameNoReplace, toDir, to, [&] { return real.renameNoReplace(fromDir, from, toDir, to); });
    };
    calls.linkat = [this, real](int fromDir, const char* from, int toDir, const char* to) {
        return make(Call::LinkAt, toDir, to, [&] { return real.linkat(fromDir, from, toDir, to); });
    };
    calls.unlinkat = [this, real](int dir, const char* name) {
        return make(Call::UnlinkAt, dir, name, [&] { return real.unlinkat(dir, name); });
    };
    calls.renameat = [this, real](int fromDir, const char* from, int toDir, const char* to) {
        return make(Call::RenameAt, toDir, to, [&] { return real.renameat(fromDir, from, toDir, to); });
    };
    calls.readlink = [this, real](const char* path, char* buffer, size_t size) -> ssize_t {
        // readlink has no folder descriptor, so it is logged with -1.
        return make(Call::ReadLink, -1, path, [&] { return real.readlink(path, buffer, size); });
    };
    setFileCallsForTests(std::move(calls));
}

FailingCalls::~FailingCalls()
{
    // Puts back the system calls. A test must destroy this object before leaving, or the lambdas
    // would keep pointing at it.
    setFileCallsForTests(systemFileCalls());
}

const CallFault* FailingCalls::fault(Call call, const char* name)
{
    for (int i = 0; i < faults_.size(); ++i) {
        const CallFault& fault = faults_.at(i);
        // An empty fault name matches any name. Otherwise the given name must contain it, and a
        // call without a name never matches.
        if (fault.call != call || (!fault.name.isEmpty() && !(name && QByteArray(name).contains(fault.name))))
            continue;
        // A matching entry counts every occurrence, even the ones it does not fail. nth 0 fails
        // every occurrence. With nth 2, the first call passes, the second fails and the third
        // passes.
        const int seen = ++seen_[i];
        if (fault.nth == 0 || fault.nth == seen)
            return &fault;
    }
    return nullptr;
}
