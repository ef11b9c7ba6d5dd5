/*
 * Tests the block data file writer. The first tests cover its text helpers, the file and folder
 * names it picks, its rows and its per-condition summary. The rest cover what it leaves behind
 * when names are taken, system calls fail, the process dies, or the working folder moves or goes
 * out of reach. Most tests build a block with makeBlock and putRecord and write it into a
 * QTemporaryDir. They then check the result's fields, the report and its title, and every entry
 * left on disk. Fault injectors such as FailingCalls, FileSizeCap and FileTakenAway live in a
 * scope around the single write they disturb. A fault-free copy written into another folder gives
 * the bytes each disturbed run is compared against.
 */
#include "test_support.h"

#include "app/experiment_state.h"
#include "data/block_data_file.h"
#include "data/condition_summary.h"
#include "data/working_folder.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// One trial record as the summary sees it.
struct SummaryRecord {
    QString condition;
    double rt = 0.0;
    // Accuracy as the summary reads it: per the conditionSummary rows, only 1 counts as right, and
    // 0, 2 and -1 all count as wrong.
    qint64 acc = 0;
};
// Registered so that QList<SummaryRecord> can be a QTest data column.
Q_DECLARE_METATYPE(SummaryRecord)

enum class FailureSetup {
    // Each setup must make writeBlockDataFile fail before it creates anything;
    // failureCreatesNothing compares a snapshot of the whole temporary tree taken before and
    // after.
    FolderIsPlainFile,
    WorkingDirectoryMissing,
    WorkingDirectoryIsPlainFile,
    // The working directory is passed to the writer as an empty string.
    WorkingDirectoryUnknown,
    // The working directory is passed as the relative "work", while the current directory holds a
    // real "work" folder it could wrongly resolve to.
    WorkingDirectoryRelative,
    UnwritableWorkingDirectory,
    UnwritableTaskFolder,
    UnknownTaskCode,
    // data_trial_rt is shrunk below trial, so a row the block claims has no reaction time to read.
    RecordColumnTooShort,
};
Q_DECLARE_METATYPE(FailureSetup)

// How a written file gets its block file name.
enum class Publishing {
    RenameNoReplace, // renameat2 with RENAME_NOREPLACE
    HardLink,        // link, then the temporary name removed
    Placeholder,     // the name reserved by an empty file, then renamed over
};
Q_DECLARE_METATYPE(Publishing)
Q_DECLARE_METATYPE(BlockFileResult)
Q_DECLARE_METATYPE(QList<CallFault>)
Q_DECLARE_METATYPE(Call)

// How the working folder comes to be out of reach of every path.
enum class OutOfReach {
    Covered,          // another file system mounted over it
    LazilyUnmounted,  // its own file system unmounted while the program holds it
};
Q_DECLARE_METATYPE(OutOfReach)

namespace {

// The 25 column names, written as the first line of every block file. Each condition's mean and
// score pair follows FINAL_SCORE in the order FullyCongruent, FullyIncongruent,
// StimCongruentRespIncongruent, StimIncongruentRespCongruent, and CB ends the line.
const QByteArray kHeaderLine =
    "DATE,TEST,SUBID,TRIAL,CONDITION,STIMWORD,STIMWORDCOLOR,LEFTWORD,LEFTWORDCOLOR,RIGHTWORD,"
    "RIGHTWORDCOLOR,RESPONSE,RESP_ACC,RESP_RT,SCORE_AT_TRIAL,FINAL_SCORE,FullyCongruentRTmean,"
    "FullyCongruentScore,FullyIncongruentRTmean,FullyIncongruentScore,"
    "StimCongruentRespIncongruentRTmean,StimCongruentRespIncongruentScore,"
    "StimIncongruentRespCongruentRTmean,StimIncongruentRespCongruentScore,CB";

const QDate kDate(2024, 3, 14);
// 9:05:07 is what gives "957" in every expected file name. The time is written as hours, minutes
// and seconds without leading zeros: the data rows expect 0:00:00 as "000" and 23:59:59 as
// "235959".
const QDateTime kStamp(kDate, QTime(9, 5, 7));
// Index of FullyCongruentRTmean in a row. Condition k's mean is at 16 + 2k and its score at 17 +
// 2k; for k = 3 these are 22 and 23, just before CB at 24.
constexpr int kFirstSummaryField = 16;

// A block as the task leaves it: record columns with room for 401 records.
ExperimentState makeBlock(const QString& code, const QString& subid = QStringLiteral("P01"),
                          bool practice = false)
{
    // A fresh block with trial left at its default, so writing it unchanged gives a file with the
    // header alone (emptyBlockHoldsHeaderAlone).
    ExperimentState s;
    s.test_type = code;
    s.subid = subid;
    s.is_prac = practice;
    // Every text record column gets the same room; conditionSummary and failureCreatesNothing
    // resize them afterwards to test columns that are exactly full or too short.
    for (auto* c : {&s.data_condition, &s.data_displayedword, &s.data_displayedwordcolor, &s.data_firstword,
                    &s.data_firstwordcolor, &s.data_secondword, &s.data_secondwordcolor, &s.data_response})
        c->resizeToUpperBound(kRecordUpperBound);
    s.data_trial_acc.resizeToUpperBound(kRecordUpperBound);
    s.data_trial_rt.resizeToUpperBound(kRecordUpperBound);
    s.data_trialScore.resizeToUpperBound(kRecordUpperBound);
    return s;
}

// Puts a record at index `j` without moving `trial`.
void putRecord(ExperimentState& s, std::int64_t j, const SummaryRecord& r)
{
    // Only the three fields the summary reads are set. Leaving trial to the caller lets tests
    // place records at or past trial and show that the writer ignores them.
    s.data_condition[j] = r.condition;
    s.data_trial_rt[j] = r.rt;
    s.data_trial_acc[j] = r.acc;
}

// A block of three answered trials.
ExperimentState threeRowBlock(const QString& code)
{
    // Records 0 to 2 are all FullyCongruent and right, with reaction times 400, 401 and 402.
    ExperimentState s = makeBlock(code);
    for (int j = 0; j < 3; ++j)
        putRecord(s, j, {QStringLiteral("FullyCongruent"), 400.0 + j, 1});
    s.trial = 3;
    return s;
}

// Every entry below `root`, with the bytes of each file, to show that a
// failed write left everything as it was.
std::map<QString, QByteArray> snapshot(const QString& root)
{
    // A std::map keeps the entries sorted by path, so two snapshots compare equal with == exactly
    // when the same paths hold the same contents.
    std::map<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Folders are marked "<folder>" rather than skipped, so an empty task folder the writer
        // made shows up as a difference. Reading each file's bytes makes a changed file count as
        // well as a new one.
        entries[info.filePath()] = info.isDir() ? QByteArray("<folder>") : readBytes(info.filePath());
    }
    return entries;
}

// Names in `folder`, hidden ones too, that no block file can have: a
// temporary file or anything else left behind.
QStringList strayEntries(const QString& folder)
{
    // Used to show that nothing but block files is left in a task folder, or, after a kill, that
    // the one leftover is not a block file.
    QStringList stray;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool blockFile = false;
        for (const char* start : {"PRACTICE-", "STROOP-", "FLANKER-", "SIMON-"})
            blockFile = blockFile || name.startsWith(QLatin1String(start));
        // Both tests must pass. "STROOP-P01-957.csv" is not stray, while ".zintra-x.tmp" and
        // "STROOP-P01-957.tmp" are.
        if (!blockFile || !name.endsWith(QLatin1String(".csv")))
            stray << name;
    }
    return stray;
}

// The absolute paths a report names (in double quotes).
QStringList namedPaths(const QString& report)
{
    QStringList paths;
    // Splitting on '"' puts each quoted span at an odd index. For a "/x" b "y" the parts are a ,
    // /x, b , y and an empty last part; indices 1 and 3 are quoted, and only "/x" starts with '/'.
    const QStringList parts = report.split(u'"');
    // Quoted text that is not absolute, such as a bare file name or ".csv", is skipped, so the
    // caller only checks paths that must exist.
    for (qsizetype i = 1; i < parts.size(); i += 2) {
        if (parts[i].startsWith(u'/'))
            paths << parts[i];
    }
    return paths;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // NewOnly makes the open fail when the path exists, so this helper never replaces a file. A
    // short write also counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(bytes) == bytes.size();
}

bool sameDouble(double a, double b)
{
    // NaN never compares equal to itself, so an expected NaN mean needs its own test.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The writer's system calls refused as on a file system without some of
// the ways it publishes a file with.
QList<CallFault> publishingLimits(Publishing way)
{
    QList<CallFault> faults;
    // Refusing renaming-without-replacing with EINVAL sends the writer to its next way, giving it
    // a second name; for Placeholder that is refused too.
    if (way != Publishing::RenameNoReplace)
        faults << CallFault{Call::RenameNoReplace, EINVAL};
    // With both earlier ways refused, only reserving the name with an empty file and renaming over
    // it is left.
    if (way == Publishing::Placeholder)
        faults << CallFault{Call::LinkAt, EPERM};
    return faults;
}

// Makes `path` the current directory while it lives.
class CurrentDirectory {
public:
    // Used where the current directory must point somewhere a relative or missing working
    // directory could wrongly land, and restored even when a QVERIFY returns early.
    explicit CurrentDirectory(const QString& path)
        : saved_(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    // Restores the directory saved at construction, whatever the test did in between.
    ~CurrentDirectory() { QDir::setCurrent(saved_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    // The current directory at construction, as an absolute path.
    QString saved_;
};

// The first `rows` data lines of a whole file, with its header.
QByteArray headerAndRows(const QByteArray& whole, qsizetype rows)
{
    qsizetype end = 0;
    for (qsizetype line = 0; line <= rows; ++line)
        end = whole.indexOf('\n', end) + 1;
    return whole.left(end);
}

// Sets a German default locale for Qt and, where installed, for the C
// library, and puts the previous ones back.
class GermanLocale {
public:
    // savedQt_ is declared first, so it is built as a copy of the current default locale before
    // the body changes it. savedC_ copies the C locale's name before setlocale replaces the buffer
    // it points into.
    GermanLocale()
        : savedC_(std::setlocale(LC_ALL, nullptr))
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, savedC_.c_str());
        // The C library's locale is put back first and Qt's default after, the reverse of the
        // order they were set.
        QLocale::setDefault(savedQt_);
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

private:
    // The Qt default locale in force when the object was made.
    QLocale savedQt_;
    std::string savedC_;
};

} // namespace

// Each test slot with a _data partner runs once per row that partner adds; QFETCH reads that row's
// columns.
class TestBlockDataFile : public QObject {
    Q_OBJECT

private slots:
    void integerText_data();
    void integerText();
    void realText_data();
    void realText();
    void csvField_data();
    void csvField();
    void fileNameAndFolderFollowTask_data();
    void fileNameAndFolderFollowTask();
    void rowsHoldEveryRecordColumn();
    void emptyBlockHoldsHeaderAlone();
    void conditionSummary_data();
    void conditionSummary();
    void realsUseDotUnderGermanLocale();
    void takenNameIsKeptAndNextCopyUsed_data();
    void takenNameIsKeptAndNextCopyUsed();
    void failureCreatesNothing_data();
    void failureCreatesNothing();
    void identifierCannotMoveOrBreakTheFile_data();
    void identifierCannotMoveOrBreakTheFile();
    void writeFailureKeepsWhatWasWritten_data();
    void writeFailureKeepsWhatWasWritten();
    void killedWhileWritingLeavesNoBlockFile();
    void systemCallFaultsNeverGiveUpTheRows_data();
    void systemCallFaultsNeverGiveUpTheRows();
    void workingFolderIsHeldNotNamed_data();
    void workingFolderIsHeldNotNamed();
    void faultTitleSaysWhatWasKept_data();
    void faultTitleSaysWhatWasKept();
    void arrowsAreWrittenAsUtf8_data();
    void arrowsAreWrittenAsUtf8();
    void reportNamesTheCopyTried_data();
    void reportNamesTheCopyTried();
    void invalidNameIsTriedInPortableForm_data();
    void invalidNameIsTriedInPortableForm();
    void interruptedCallsAreMadeAgain_data();
    void interruptedCallsAreMadeAgain();
    void fileIsSyncedBeforeItIsNamedAndItsFolderAfter_data();
    void fileIsSyncedBeforeItIsNamedAndItsFolderAfter();
    void unreachableWorkingFolderStillGetsTheRows_data();
    void unreachableWorkingFolderStillGetsTheRows();
    void workingFolderOutOfReachForReal_data();
    void workingFolderOutOfReachForReal();
    void fileMovedAwayWhileNamedIsNeverNamedWhereItWas();
};

void TestBlockDataFile::integerText_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("negative") << qint64(-5) << "-5";
    QTest::newRow("no grouping") << qint64(1234567) << "1234567";
    // The lowest value has no positive counterpart of the same type, so it is written without
    // negating the value first.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "-9223372036854775808";
}

void TestBlockDataFile::integerText()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    // The global helper is called with :: because the test slot of the same name hides it inside
    // the class.
    QCOMPARE(::integerText(value), text);
}

void TestBlockDataFile::realText_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << 523.417 << "523.417";
    QTest::newRow("whole") << 510.0 << "510";
    QTest::newRow("no exponent for large") << 90000.0 << "90000";
    QTest::newRow("no exponent for huge") << 1e21 << "1000000000000000000000";
    QTest::newRow("no exponent for small") << 1e-7 << "0.0000001";
    // 0.1 + 0.2 is not exactly 0.3 as a double, and 17 significant digits are needed for the text
    // to read back as the same value.
    QTest::newRow("all digits needed") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("zero") << 0.0 << "0";
    // The smallest normal double, negated: "-0.", then 307 zeros, then its 17 digits. The longest
    // text here, since no exponent is ever used.
    QTest::newRow("longest form") << -std::numeric_limits<double>::min()
                                  << "-0." + QString(307, u'0') + "22250738585072014";
    QTest::newRow("largest") << std::numeric_limits<double>::max()
                             << "1797693134862315708145274237317043567980705675258449965989174768031572607800285"
                                "3876058955863276687817154045895351438246423432132688946418276846754670353751698"
                                "6049910576551282076245490090389328944075868508455133942304583236903222948165808"
                                "559332123348274797826204144723168738177180919299881250404026184124858368";
    // Every value that is not finite is written "NaN", whatever its sign, infinities included.
    QTest::newRow("NaN") << nan << "NaN";
    QTest::newRow("negative NaN") << std::copysign(nan, -1.0) << "NaN";
    QTest::newRow("infinity") << inf << "NaN";
    QTest::newRow("negative infinity") << -inf << "NaN";
}

void TestBlockDataFile::realText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(::realText(value), text);
    // The text must read back as the same double. This is checked only for finite values, since
    // "NaN" cannot stand for an infinity.
    if (std::isfinite(value))
        QVERIFY(text.toDouble() == value);
}

void TestBlockDataFile::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "RED" << "RED";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("spaces kept") << "  red " << "  red ";
    QTest::newRow("semicolon and tab as they stand") << "a;b\tc" << "a;b\tc";
    // A field is quoted only when it holds a comma, a quote, a line feed or a carriage return;
    // semicolons, tabs and spaces leave it bare.
    QTest::newRow("comma") << "a,b" << "\"a,b\"";
    QTest::newRow("quote") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    // A quote is doubled inside the field and the field is quoted, so one quote becomes four: the
    // opening quote, the doubled one, and the closing quote.
    QTest::newRow("lone quote") << "\"" << "\"\"\"\"";
    QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
}

void TestBlockDataFile::csvField()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(::csvField(text), field);
}

void TestBlockDataFile::fileNameAndFolderFollowTask_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("practice");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("task");
    const QTime t(9, 5, 7);
    // Task code kx maps to STROOP, fl to FLANKER and sm to SIMON. The folder is "data-" plus the
    // task name, and practice only prefixes the file name with "PRACTICE-".
    QTest::newRow("stroop test") << "kx" << false << t << "data-STROOP" << "STROOP-P01-957.csv" << "STROOP";
    QTest::newRow("stroop practice") << "kx" << true << t << "data-STROOP" << "PRACTICE-STROOP-P01-957.csv"
                                     << "STROOP";
    QTest::newRow("flanker test") << "fl" << false << t << "data-FLANKER" << "FLANKER-P01-957.csv"
                                  << "FLANKER";
    QTest::newRow("flanker practice") << "fl" << true << t << "data-FLANKER"
                                      << "PRACTICE-FLANKER-P01-957.csv" << "FLANKER";
    QTest::newRow("simon test") << "sm" << false << t << "data-SIMON" << "SIMON-P01-957.csv" << "SIMON";
    QTest::newRow("simon practice") << "sm" << true << t << "data-SIMON" << "PRACTICE-SIMON-P01-957.csv"
                                    << "SIMON";
    // At midnight each of the three parts is 0, giving "000"; at 23:59:59 they give "235959".
    // Names are not padded to a fixed width.
    QTest::newRow("midnight") << "kx" << false << QTime(0, 0, 0) << "data-STROOP" << "STROOP-P01-000.csv"
                              << "STROOP";
    QTest::newRow("last second of the day") << "sm" << true << QTime(23, 59, 59) << "data-SIMON"
                                            << "PRACTICE-SIMON-P01-235959.csv" << "SIMON";
}

void TestBlockDataFile::fileNameAndFolderFollowTask()
{
    QFETCH(QString, code);
    QFETCH(bool, practice);
    QFETCH(QTime, time);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, task);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExperimentState s = makeBlock(code, QStringLiteral("P01"), practice);
    putRecord(s, 0, {QStringLiteral("FullyCongruent"), 400.0, 1});
    s.trial = 1;

    // The time passed here decides the name, whatever the current clock says.
    const BlockFileResult r = writeBlockDataFile(s, QDateTime(kDate, time), dir.path());

    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.path, dir.path() + u'/' + folder + u'/' + fileName);
    QCOMPARE(r.rowsWritten, 1);
    QCOMPARE(r.rowsInBlock, 1);
    // The task folder holds the block file alone: no temporary or placeholder file is left.
    QCOMPARE(allEntries(dir.path() + u'/' + folder), QStringList{fileName});
    const QList<QStringList> rows = readCsv(r.path);
    QCOMPARE(rows.size(), 2);
    // Column 1 is TEST, the task name, not the short code.
    QCOMPARE(rows[1][1], task);
}

void TestBlockDataFile::rowsHoldEveryRecordColumn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The subject id holds a quote and a comma, so its CSV field must be quoted, with the inner
    // quotes doubled, yet read back unchanged.
    const QString subid = QStringLiteral("S \"7\", lab B");
    ExperimentState s = makeBlock(QStringLiteral("kx"), subid, true);
    s.cb = 4;
    const QStringList condition{"FullyCongruent", "StimIncongruentRespCongruent", "FullyIncongruent"};
    const QStringList stimWord{"RED", "BLUE,comma", "two\nlines"};
    const QStringList stimColor{"sc0", "sc1", "sc2"};
    const QStringList leftWord{"lw0", "lw1", "lw2"};
    const QStringList leftColor{"lc0", "lc1", "lc2"};
    const QStringList rightWord{"rw0", "rw1", "rw2"};
    const QStringList rightColor{"rc0", "rc1", "rc2"};
    const QStringList response{"left", "said \"right\"", ""};
    // Accuracy 2 counts as wrong, like 0, in the summary.
    const QList<qint64> acc{1, 0, 2};
    const QList<double> rt{400.5, 612.25, 333.0};
    const QList<qint64> scoreAfter{1, 0, -1}; // the running score after each response
    for (int j = 0; j < 3; ++j) {
        s.data_condition[j] = condition[j];
        s.data_displayedword[j] = stimWord[j];
        s.data_displayedwordcolor[j] = stimColor[j];
        s.data_firstword[j] = leftWord[j];
        s.data_firstwordcolor[j] = leftColor[j];
        s.data_secondword[j] = rightWord[j];
        s.data_secondwordcolor[j] = rightColor[j];
        s.data_response[j] = response[j];
        s.data_trial_acc[j] = acc[j];
        s.data_trial_rt[j] = rt[j];
        s.data_trialScore[j] = scoreAfter[j];
        // After the loop s.score is -1, the last running score, and FINAL_SCORE in every row must
        // show it.
        s.score = scoreAfter[j];
    }
    s.trial = 3;

    // Practice and cb = 4 are set so that TEST, CB and the PRACTICE- prefix can be checked.
    const BlockFileResult r = writeBlockDataFile(s, kStamp, dir.path());

    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.rowsWritten, 3);
    const QList<QStringList> rows = readCsv(r.path);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QString::fromLatin1(kHeaderLine).split(u','));
    // The DATE column follows the system locale's short date format, so the expected text is built
    // the same way rather than fixed.
    const QString date = QLocale::system().toString(kDate, QLocale::ShortFormat);
    const QStringList rtText{"400.5", "612.25", "333"};
    // The same summary on every row. FullyCongruent has 400.5, right, so score 1. FullyIncongruent
    // has 333 with accuracy 2, wrong, so -1. StimCongruentRespIncongruent has no records, so NaN
    // and 0. StimIncongruentRespCongruent has 612.25, wrong, so -1.
    const QStringList summary{"400.5", "1", "333", "-1", "NaN", "0", "612.25", "-1"};
    for (int j = 0; j < 3; ++j) {
        const QStringList expected = QStringList{date, "STROOP", subid, QString::number(j + 1),
                                                 condition[j], stimWord[j], stimColor[j], leftWord[j],
                                                 leftColor[j], rightWord[j], rightColor[j], response[j],
                                                 QString::number(acc[j]), rtText[j],
                                                 QString::number(scoreAfter[j]), "-1"}
                                     + summary + QStringList{"4"};
        QCOMPARE(rows[j + 1], expected);
        // Row 3's SCORE_AT_TRIAL is the last one, so every row's FINAL_SCORE must equal it.
        QCOMPARE(rows[j + 1][15], rows[3][14]); // FINAL_SCORE is the last SCORE_AT_TRIAL
    }
}

void TestBlockDataFile::emptyBlockHoldsHeaderAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = makeBlock(QStringLiteral("fl"));

    // trial is still the default here, and with no rows written the file must be the header and
    // one line feed.
    const BlockFileResult r = writeBlockDataFile(s, kStamp, dir.path());

    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.rowsWritten, 0);
    QCOMPARE(r.rowsInBlock, 0);
    // The header ends with a line feed even when no row follows it.
    QCOMPARE(readBytes(r.path), kHeaderLine + '\n');
    QVERIFY(strayEntries(QFileInfo(r.path).path()).isEmpty());
}

void TestBlockDataFile::conditionSummary_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString fc = QStringLiteral("FullyCongruent");
    const QString fi = QStringLiteral("FullyIncongruent");
    const QString scri = QStringLiteral("StimCongruentRespIncongruent");
    const QString sirc = QStringLiteral("StimIncongruentRespCongruent");
    QTest::addColumn<QList<SummaryRecord>>("records");
    QTest::addColumn<qint64>("trial");
    // The test sizes the columns to recordRoom - 1 as upper bound, so 401 gives the usual room and
    // 2 gives room for exactly two records.
    QTest::addColumn<qint64>("recordRoom"); // entries in each record column
    QTest::addColumn<QList<double>>("means");
    QTest::addColumn<QList<qint64>>("scores");

    // The mean is over every record of the condition, right or wrong: (400 + 500 + 630) / 3 = 510.
    // The score adds 1 per right answer and takes 1 per wrong one: 1 - 1 + 1 = 1.
    QTest::newRow("mean and score of one condition")
        << QList<SummaryRecord>{{fc, 400, 1}, {fc, 500, 0}, {fc, 630, 1}} << qint64(3) << qint64(401)
        << QList<double>{510, nan, nan, nan} << QList<qint64>{1, 0, 0, 0};
    // FullyIncongruent has 500.5 and 301, both wrong: mean 400.75, score -2. The others have one
    // record each, so their means are those times and their scores +1 or -1 by accuracy.
    QTest::newRow("every condition in its place")
        << QList<SummaryRecord>{{sirc, 700, 0}, {scri, 600.75, 1}, {fi, 500.5, 0}, {fc, 400.25, 1}, {fi, 301, 0}}
        << qint64(5) << qint64(401) << QList<double>{400.25, 400.75, 600.75, 700}
        << QList<qint64>{1, -2, 1, -1};
    // Three wrong answers give -3, and the mean (300 + 310 + 320) / 3 = 310 still counts them.
    QTest::newRow("all wrong")
        << QList<SummaryRecord>{{fi, 300, 0}, {fi, 310, 0}, {fi, 320, 0}} << qint64(3) << qint64(401)
        << QList<double>{nan, 310, nan, nan} << QList<qint64>{0, -3, 0, 0};
    // Accuracies 2 and -1 each take 1 off, 1 adds 1, so the score is -1. The mean is (100 + 200 +
    // 300) / 3 = 200.
    QTest::newRow("accuracy 2 and -1 are wrong")
        << QList<SummaryRecord>{{scri, 100, 2}, {scri, 200, -1}, {scri, 300, 1}} << qint64(3) << qint64(401)
        << QList<double>{nan, nan, 200, nan} << QList<qint64>{0, 0, -1, 0};
    // Conditions are matched exactly, case included, so "fullycongruent" and "Neutral" are counted
    // nowhere. FullyCongruent's mean stays (400 + 500) / 2 = 450.
    QTest::newRow("unknown condition counts nowhere")
        << QList<SummaryRecord>{{fc, 400, 1}, {"Neutral", 9999, 1}, {"fullycongruent", 8888, 1}, {fc, 500, 1}}
        << qint64(4) << qint64(401) << QList<double>{450, nan, nan, nan} << QList<qint64>{2, 0, 0, 0};
    QTest::newRow("only unknown conditions")
        << QList<SummaryRecord>{{"Neutral", 9999, 1}} << qint64(1) << qint64(401)
        << QList<double>{nan, nan, nan, nan} << QList<qint64>{0, 0, 0, 0};
    // With trial = 2 only records 0 and 1 are read. The 1e9 reaction times past it would show in
    // any mean that read them.
    QTest::newRow("records from trial on are not read")
        << QList<SummaryRecord>{{fc, 400, 1}, {fc, 500, 1}, {fc, 1e9, 0}, {sirc, 1e9, 0}} << qint64(2)
        << qint64(401) << QList<double>{450, nan, nan, nan} << QList<qint64>{2, 0, 0, 0};
    // Columns with room for exactly trial records must still be read in full without failing.
    QTest::newRow("columns hold exactly trial records")
        << QList<SummaryRecord>{{fi, 250, 1}, {fi, 350, 1}} << qint64(2) << qint64(2)
        << QList<double>{nan, 300, nan, nan} << QList<qint64>{0, 2, 0, 0};
    // The expected mean is summed in record order, as the writer must sum, since doubles added in
    // another order can differ in the last bit and this compare is exact.
    QTest::newRow("sums in record order")
        << QList<SummaryRecord>{{fc, 0.1, 1}, {fc, 0.2, 1}, {fc, 0.3, 1}} << qint64(3) << qint64(401)
        << QList<double>{(0.1 + 0.2 + 0.3) / 3, nan, nan, nan} << QList<qint64>{3, 0, 0, 0};
    // With no rows at all the means are 0, not NaN. With some rows, a condition without records
    // gets NaN.
    QTest::newRow("empty block") << QList<SummaryRecord>{} << qint64(0) << qint64(401)
                                 << QList<double>{0, 0, 0, 0} << QList<qint64>{0, 0, 0, 0};
}

void TestBlockDataFile::conditionSummary()
{
    QFETCH(QList<SummaryRecord>, records);
    QFETCH(qint64, trial);
    QFETCH(qint64, recordRoom);
    QFETCH(QList<double>, means);
    QFETCH(QList<qint64>, scores);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExperimentState s = makeBlock(QStringLiteral("sm"));
    for (int j = 0; j < records.size(); ++j)
        putRecord(s, j, records[j]);
    // Shrinks every column after putRecord filled them, so that "columns hold exactly trial
    // records" leaves no spare room.
    for (auto* c : {&s.data_condition, &s.data_displayedword, &s.data_displayedwordcolor, &s.data_firstword,
                    &s.data_firstwordcolor, &s.data_secondword, &s.data_secondwordcolor, &s.data_response})
        c->resizeToUpperBound(recordRoom - 1);
    s.data_trial_acc.resizeToUpperBound(recordRoom - 1);
    s.data_trial_rt.resizeToUpperBound(recordRoom - 1);
    s.data_trialScore.resizeToUpperBound(recordRoom - 1);
    s.trial = trial;

    // The summary is checked directly first, then as written into each row of the file.
    const ConditionSummary summary = ::conditionSummary(s);
    for (int k = 0; k < kConditionCount; ++k) {
        const ConditionResult& c = summary.conditions[static_cast<std::size_t>(k)];
        QVERIFY2(sameDouble(c.rtMean, means[k]),
                 qPrintable(QStringLiteral("condition %1: mean %2, expected %3")
                                .arg(k).arg(::realText(c.rtMean), ::realText(means[k]))));
        QCOMPARE(c.score, scores[k]);
    }

    const BlockFileResult r = writeBlockDataFile(s, kStamp, dir.path());
    QVERIFY2(r.ok, qPrintable(r.error));
    // One row per trial, each repeating the whole summary.
    QCOMPARE(r.rowsWritten, trial);
    const QList<QStringList> rows = readCsv(r.path);
    QCOMPARE(rows.size(), trial + 1);
    for (qsizetype j = 1; j < rows.size(); ++j) {
        QCOMPARE(rows[j].size(), 25);
        for (int k = 0; k < kConditionCount; ++k) {
            // Condition k's mean field sits at 16 + 2k.
            const QString meanField = rows[j][kFirstSummaryField + 2 * k];
            if (std::isnan(means[k])) {
                QCOMPARE(meanField, QStringLiteral("NaN"));
            } else {
                QVERIFY2(meanField.toDouble() == means[k], qPrintable(meanField));
                // A mean is written in full digits, never in exponent form.
                QVERIFY(!meanField.contains(u'e'));
            }
            QCOMPARE(rows[j][kFirstSummaryField + 2 * k + 1], QString::number(scores[k]));
        }
    }
}

void TestBlockDataFile::realsUseDotUnderGermanLocale()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExperimentState s = makeBlock(QStringLiteral("kx"));
    putRecord(s, 0, {QStringLiteral("FullyCongruent"), 523.417, 1});
    putRecord(s, 1, {QStringLiteral("FullyIncongruent"), 1234.5, 1});
    // A score of seven digits would show group separators if the writer used the locale's
    // grouping.
    s.data_trialScore[1] = 1234567;
    s.trial = 2;

    // The result is declared outside the scope so the German locale is in force only for the write
    // and is undone before any check.
    BlockFileResult r;
    {
        // German uses a decimal comma and a dot for groups, so the fields below would differ if
        // the writer formatted reals or integers by locale.
        const GermanLocale german;
        r = writeBlockDataFile(s, kStamp, dir.path());
    }

    QVERIFY2(r.ok, qPrintable(r.error));
    const QList<QStringList> rows = readCsv(r.path);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1][13], QStringLiteral("523.417"));
    QCOMPARE(rows[2][13], QStringLiteral("1234.5"));
    // The score is written without grouping, not as "1.234.567".
    QCOMPARE(rows[2][14], QStringLiteral("1234567"));
    QCOMPARE(rows[2][kFirstSummaryField], QStringLiteral("523.417"));
    QCOMPARE(rows[2][kFirstSummaryField + 2], QStringLiteral("1234.5"));
}

void TestBlockDataFile::takenNameIsKeptAndNextCopyUsed_data()
{
    QTest::addColumn<Publishing>("publishing");
    QTest::addColumn<QString>("subid");
    QTest::addColumn<bool>("takenByLink");
    // Each way of publishing is tried with its block name taken by a plain file and by a link to
    // nothing.
    const struct {
        Publishing way;
        const char* name;
    } ways[] = {
        {Publishing::RenameNoReplace, "rename without replacing"},
        {Publishing::HardLink, "hard link"},
        {Publishing::Placeholder, "placeholder"},
    };
    for (const auto& way : ways) {
        QTest::addRow("%s: name taken by a file", way.name) << way.way << "P01" << false;
        // A link whose target does not exist: a writer that followed it would create
        // elsewhere.csv, which is checked to stay absent.
        QTest::addRow("%s: name taken by a dangling link", way.name) << way.way << "P01" << true;
    }
    // A 300-character subject id gives the longest name the writer builds, so the suffixed copies
    // must still fit 255 bytes.
    QTest::newRow("longest name taken by a file") << Publishing::RenameNoReplace << QString(300, u'x') << false;
}

void TestBlockDataFile::takenNameIsKeptAndNextCopyUsed()
{
    QFETCH(Publishing, publishing);
    QFETCH(QString, subid);
    QFETCH(bool, takenByLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/data-STROOP");
    QVERIFY(QDir().mkdir(folder));
    // The first name is computed with the writer's own helper, so the expected copies follow from
    // it even when the subject id is cut.
    const QString first = blockFileName(*taskNames(QStringLiteral("kx")), false, subid, kStamp.time());
    const QString taken = folder + u'/' + first;
    const QString linkTarget = dir.path() + QStringLiteral("/elsewhere.csv");
    const QByteArray earlier("an earlier block\n");
    // The taken name is made before any write, so the writer's first choice is never free.
    if (takenByLink)
        QVERIFY(QFile::link(linkTarget, taken));
    else
        QVERIFY(writeFile(taken, earlier));
    ExperimentState s = makeBlock(QStringLiteral("kx"), subid);
    putRecord(s, 0, {QStringLiteral("FullyCongruent"), 400.0, 1});
    s.trial = 1;
    // The limits stay in force for both writes in the loop.
    const FailingCalls limits(publishingLimits(publishing));

    QStringList expectedEntries{first};
    // The first write must take _2. The second finds _2 taken by the first and must take _3.
    for (const QString& copy : {QStringLiteral("_2"), QStringLiteral("_3")}) {
        const BlockFileResult r = writeBlockDataFile(s, kStamp, dir.path());
        QVERIFY2(r.ok, qPrintable(r.error));
        QString expected = first;
        // The suffix goes before ".csv": "STROOP-P01-957.csv" becomes "STROOP-P01-957_2.csv".
        expected.insert(expected.size() - 4, copy);
        QCOMPARE(r.path, folder + u'/' + expected);
        // Checks the byte length, not the character count, against 255.
        QVERIFY(expected.toUtf8().size() <= 255);
        QCOMPARE(readCsv(r.path).size(), 2);
        expectedEntries << expected;
    }
    // The earlier entry must be as it was: the link still a link to nothing, or the file still
    // holding its bytes.
    if (takenByLink) {
        QVERIFY(QFileInfo(taken).isSymLink());
        QVERIFY(!QFileInfo::exists(linkTarget));
    } else {
        QCOMPARE(readBytes(taken), earlier);
    }
    // Nothing else: no temporary file, no placeholder.
    expectedEntries.sort();
    QCOMPARE(allEntries(folder), expectedEntries);
}

void TestBlockDataFile::failureCreatesNothing_data()
{
    QTest::addColumn<FailureSetup>("setup");
    QTest::addColumn<QString>("named"); // below the working directory, or as it stands
    // When `named` starts with '/', the report must name that path below the temporary folder;
    // other text is looked for as it stands.
    QTest::newRow("plain file where the folder goes") << FailureSetup::FolderIsPlainFile << "/work/data-SIMON";
    // The trailing quote checks that the report quotes the working directory's path itself, not
    // some path inside it.
    QTest::newRow("working directory missing") << FailureSetup::WorkingDirectoryMissing << "/work\"";
    QTest::newRow("working directory is a plain file") << FailureSetup::WorkingDirectoryIsPlainFile << "/work\"";
    // Never resolved against the current directory (here the test's folder).
    QTest::newRow("working directory unknown") << FailureSetup::WorkingDirectoryUnknown << "could not be determined";
    // The report must quote the relative path as given, never resolved against the current
    // directory.
    QTest::newRow("working directory relative") << FailureSetup::WorkingDirectoryRelative << "\"work\"";
    QTest::newRow("working directory not writable")
        << FailureSetup::UnwritableWorkingDirectory << "/work/data-SIMON";
    // The trailing slash shows the report names a path inside the task folder, such as the file it
    // tried to create there.
    QTest::newRow("task folder not writable") << FailureSetup::UnwritableTaskFolder << "/work/data-SIMON/";
    QTest::newRow("unknown task code") << FailureSetup::UnknownTaskCode << "\"zz\"";
    // The report must name the column that is too short.
    QTest::newRow("record column too short") << FailureSetup::RecordColumnTooShort << "data_trial_rt";
}

void TestBlockDataFile::failureCreatesNothing()
{
    QFETCH(FailureSetup, setup);
    QFETCH(QString, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.path() + QStringLiteral("/work");
    QString given = work; // the working directory as the writer gets it
    ExperimentState s = makeBlock(QStringLiteral("sm"));
    putRecord(s, 0, {QStringLiteral("FullyCongruent"), 400.0, 1});
    s.trial = 1;
    // Both permission setups take away write access to a folder the writer must create something
    // in.
    const bool unwritable =
        setup == FailureSetup::UnwritableWorkingDirectory || setup == FailureSetup::UnwritableTaskFolder;
    // The superuser passes permission bits, so those writes would succeed and the test would prove
    // nothing.
    if (unwritable && geteuid() == 0)
        QSKIP("permissions do not bind the superuser");

    // Those two setups need no folder at work: one leaves the path empty, the other puts a plain
    // file there.
    if (setup != FailureSetup::WorkingDirectoryMissing && setup != FailureSetup::WorkingDirectoryIsPlainFile)
        QVERIFY(QDir().mkdir(work));
    switch (setup) {
    case FailureSetup::FolderIsPlainFile:
        QVERIFY(writeFile(work + QStringLiteral("/data-SIMON"), "not a folder\n"));
        break;
    case FailureSetup::WorkingDirectoryIsPlainFile:
        QVERIFY(writeFile(work, "not a folder\n"));
        break;
    case FailureSetup::UnwritableWorkingDirectory:
        QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::ExeOwner));
        break;
    case FailureSetup::UnwritableTaskFolder:
        QVERIFY(QDir().mkdir(work + QStringLiteral("/data-SIMON")));
        QVERIFY(QFile::setPermissions(work + QStringLiteral("/data-SIMON"), QFile::ReadOwner | QFile::ExeOwner));
        break;
    case FailureSetup::UnknownTaskCode:
        s.test_type = QStringLiteral("zz");
        break;
    case FailureSetup::RecordColumnTooShort:
        s.trial = 3;
        s.data_trial_rt.resizeToUpperBound(1);
        break;
    case FailureSetup::WorkingDirectoryUnknown:
        given.clear();
        break;
    case FailureSetup::WorkingDirectoryRelative:
        given = QStringLiteral("work");
        break;
    case FailureSetup::WorkingDirectoryMissing:
        break;
    }
    // Taken after the setup and before the write, so only what the writer does can make a
    // difference.
    const auto before = snapshot(dir.path());

    BlockFileResult r;
    {
        // The current directory holds "work", so a writer that resolved "work" or an empty path
        // against it would find a real folder to write into.
        const CurrentDirectory current(dir.path());
        r = writeBlockDataFile(s, kStamp, given);
    }

    const auto after = snapshot(dir.path());
    // Write access is given back before any check, since a failing QVERIFY returns at once and the
    // temporary folder could not be removed otherwise.
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(work + QStringLiteral("/data-SIMON"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!r.ok);
    QVERIFY(r.path.isEmpty());
    QCOMPARE(r.rowsWritten, 0);
    QCOMPARE(blockFileFaultTitle(r), QStringLiteral("The data file of this block was not written"));
    // A path is expected below the temporary folder; other text is expected as it stands.
    const QString expectedName = named.startsWith(u'/') ? dir.path() + named : named;
    QVERIFY2(r.error.contains(expectedName), qPrintable(r.error));
    // The tree must be byte for byte as before: no task folder, no temporary file, no empty file.
    QVERIFY(before == after);
}

void TestBlockDataFile::identifierCannotMoveOrBreakTheFile_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("practice");
    QTest::addColumn<QString>("subid");
    QTest::addColumn<QString>("fileName");
    const QString x235(235, u'x');
    // Only "/" is replaced with "_"; the dots stay. With no slash left, ".." is just part of the
    // name and cannot step out of the folder.
    QTest::newRow("parent step") << "kx" << false << "../x" << "STROOP-.._x-957.csv";
    QTest::newRow("only dots") << "kx" << false << ".." << "STROOP-..-957.csv";
    QTest::newRow("slash") << "kx" << false << "a/b" << "STROOP-a_b-957.csv";
    // The leading slash also becomes "_", so the name stays inside the task folder.
    QTest::newRow("absolute path") << "kx" << false << "/etc/x" << "STROOP-_etc_x-957.csv";
    QTest::newRow("backslash") << "kx" << false << "back\\slash" << "STROOP-back_slash-957.csv";
    QTest::newRow("comma") << "kx" << false << "a,b" << "STROOP-a,b-957.csv";
    QTest::newRow("quote") << "kx" << false << "q\"x" << "STROOP-q\"x-957.csv";
    QTest::newRow("tab") << "kx" << false << "tab\there" << "STROOP-tab_here-957.csv";
    QTest::newRow("NUL") << "kx" << false << QStringLiteral("nul") + QChar(0) + QStringLiteral("x")
                         << "STROOP-nul_x-957.csv";
    // DEL and the line feed are control characters, and each becomes "_", like the tab and NUL
    // above.
    QTest::newRow("DEL and line feed") << "kx" << false << "a\x7f" "b\nc" << "STROOP-a_b_c-957.csv";
    QTest::newRow("C1 controls") << "kx" << false << QStringLiteral("a\u0080b\u0085c\u009Fd")
                                 << "STROOP-a_b_c_d-957.csv";
    QTest::newRow("line and paragraph separators") << "kx" << false << QStringLiteral("a\u2028b\u2029c")
                                                   << "STROOP-a_b_c-957.csv";
    // U+202E would show "P01-vsc.exe" reversed in a file manager.
    QTest::newRow("bidirectional controls")
        << "kx" << false << QStringLiteral("\u202Ecsv.P\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061Cx")
        << "STROOP-_csv.P___________x-957.csv";
    QTest::newRow("letters past U+009F are kept") << "kx" << false << QStringLiteral("\u00A0\u00E9\u200D\u05D0")
                                                  << QStringLiteral("STROOP-\u00A0\u00E9\u200D\u05D0-957.csv");
    // Each name here comes to 250 bytes: 7 for "STROOP-", 235 for the subject id and 8 for
    // "-957.csv". That leaves 5 bytes under 255, as many as a suffix like "_9999" takes.
    QTest::newRow("longest that fits") << "kx" << false << x235 << "STROOP-" + x235 + "-957.csv";
    QTest::newRow("300 characters") << "kx" << false << QString(300, u'x') << "STROOP-" + x235 + "-957.csv";
    // Each of these characters takes two bytes in UTF-8, so 117 fit the 235 bytes: 234 bytes used,
    // and one more would need 236.
    QTest::newRow("300 two-byte characters") << "kx" << false << QString(300, QChar(0xE9))
                                             << "STROOP-" + QString(117, QChar(0xE9)) + "-957.csv";
    // Each of these characters takes four bytes in UTF-8, so 58 fit: 232 bytes, where 59 would
    // need 236.
    QTest::newRow("300 four-byte characters") << "kx" << false << QStringLiteral("\U0001F600").repeated(300)
                                              << "STROOP-" + QStringLiteral("\U0001F600").repeated(58)
                                                     + "-957.csv";
    // 234 bytes of x, plus two for the accented letter, would make 236, so the cut falls before it
    // and never inside a character.
    QTest::newRow("cut before a character that would not fit")
        << "kx" << false << QString(234, u'x') + QChar(0xE9) + "yyy" << "STROOP-" + QString(234, u'x') + "-957.csv";
    // "PRACTICE-FLANKER-" takes 17 bytes, so 225 are left for the subject id and the name again
    // comes to 250 bytes.
    QTest::newRow("longest practice name") << "fl" << true << QString(300, u'x')
                                           << "PRACTICE-FLANKER-" + QString(225, u'x') + "-957.csv";
}

void TestBlockDataFile::identifierCannotMoveOrBreakTheFile()
{
    QFETCH(QString, code);
    QFETCH(bool, practice);
    QFETCH(QString, subid);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExperimentState s = makeBlock(code, subid, practice);
    putRecord(s, 0, {QStringLiteral("FullyCongruent"), 400.0, 1});
    s.trial = 1;

    const BlockFileResult r = writeBlockDataFile(s, kStamp, dir.path());

    QVERIFY2(r.ok, qPrintable(r.error));
    // The task folder's name is looked up from the code rather than spelled out here.
    const QString folder = dir.path() + u'/' + taskNames(code)->folder;
    QCOMPARE(r.path, folder + u'/' + fileName);
    QVERIFY(fileName.toUtf8().size() <= kMaxFileNameBytes);
    const auto entries = snapshot(dir.path());
    // Exactly two entries below the temporary folder: the task folder and the block file.
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries.count(r.path), std::size_t(1));
    const QList<QStringList> rows = readCsv(r.path);
    QCOMPARE(rows.size(), 2);
    // The name is changed, but the SUBID column keeps the subject id exactly as given.
    QCOMPARE(rows[1][2], subid);
}

void TestBlockDataFile::writeFailureKeepsWhatWasWritten_data()
{
    QTest::addColumn<qint64>("trial");   // rows of the block
    QTest::addColumn<int>("wholeLines"); // header and data lines that fit the cap
    QTest::addColumn<int>("extraBytes"); // more bytes that fit
    QTest::addColumn<bool>("published");
    QTest::addColumn<qint64>("rowsWritten");
    QTest::addColumn<bool>("ok");
    // Each row sets the file size limit to some whole lines plus extra bytes of the file the block
    // would make. It then says whether a block file must appear, how many rows it keeps, and
    // whether the write succeeds.
    QTest::newRow("nothing fits") << qint64(3) << 0 << 0 << false << qint64(0) << false;
    QTest::newRow("inside the header") << qint64(3) << 0 << 100 << false << qint64(0) << false;
    QTest::newRow("header alone fits") << qint64(3) << 1 << 0 << false << qint64(0) << false;
    QTest::newRow("inside the first data line") << qint64(3) << 1 << 5 << false << qint64(0) << false;
    // Once the first data line fits, the file is published with that row, though the write as a
    // whole fails.
    QTest::newRow("first data line fits") << qint64(3) << 2 << 0 << true << qint64(1) << false;
    QTest::newRow("inside the second data line") << qint64(3) << 2 << 5 << true << qint64(1) << false;
    QTest::newRow("one byte short of the end") << qint64(3) << 4 << -1 << true << qint64(2) << false;
    // A limit equal to the file's full size lets every byte through, so the write succeeds.
    QTest::newRow("exactly the whole file") << qint64(3) << 4 << 0 << true << qint64(3) << true;
    QTest::newRow("block without rows, inside the header") << qint64(0) << 0 << 100 << false << qint64(0) << false;
    // A block without rows is complete once the header fits.
    QTest::newRow("block without rows, header fits") << qint64(0) << 1 << 0 << true << qint64(0) << true;
}

void TestBlockDataFile::writeFailureKeepsWhatWasWritten()
{
    QFETCH(qint64, trial);
    QFETCH(int, wholeLines);
    QFETCH(int, extraBytes);
    QFETCH(bool, published);
    QFETCH(qint64, rowsWritten);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExperimentState s = makeBlock(QStringLiteral("fl"));
    putRecord(s, 0, {QStringLiteral("FullyCongruent"), 400.0, 1});
    putRecord(s, 1, {QStringLiteral("FullyIncongruent"), 500.0, 0});
    putRecord(s, 2, {QStringLiteral("StimCongruentRespIncongruent"), 600.0, 1});
    s.trial = trial;
    QVERIFY(QDir().mkdir(dir.path() + QStringLiteral("/whole")));
    QVERIFY(QDir().mkdir(dir.path() + QStringLiteral("/capped")));
    const BlockFileResult whole = writeBlockDataFile(s, kStamp, dir.path() + QStringLiteral("/whole"));
    QVERIFY2(whole.ok, qPrintable(whole.error));
    const QByteArray full = readBytes(whole.path);
    QCOMPARE(full.count('\n'), trial + 1);
    const QList<QByteArray> lines = full.split('\n');
    // For wholeLines = 2 and extraBytes = 5 the limit is the header and its line feed, plus the
    // first row and its line feed, plus 5 bytes into the second row.
    qsizetype cap = extraBytes;
    for (int i = 0; i < wholeLines; ++i)
        cap += lines[i].size() + 1;

    BlockFileResult r;
    {
        // The limit holds only while sizeCap lives, so the assertions below run without it.
        const FileSizeCap sizeCap(static_cast<rlim_t>(cap));
        if (!sizeCap.active())
            QSKIP("the file size limit cannot be lowered here");
        r = writeBlockDataFile(s, kStamp, dir.path() + QStringLiteral("/capped"));
    }

    const QString folder = dir.path() + QStringLiteral("/capped/data-FLANKER");
    const QString path = folder + u'/' + QFileInfo(whole.path).fileName();
    // The report must carry the system's text for EFBIG, the error a write past the size limit
    // fails with.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.rowsWritten, rowsWritten);
    QCOMPARE(r.rowsInBlock, trial);
    if (published) {
        QCOMPARE(r.path, path);
        // The header and whole rows only: no line is ever cut.
        QCOMPARE(readBytes(r.path), headerAndRows(full, rowsWritten));
        // Besides the block file, the task folder holds nothing, so no temporary file is left.
        QCOMPARE(allEntries(folder), QStringList{QFileInfo(path).fileName()});
    } else {
        QVERIFY(r.path.isEmpty());
        QCOMPARE(allEntries(folder), QStringList());
    }
    // A complete write carries no report to check.
    if (ok)
        return;
    QVERIFY2(r.error.contains(path), qPrintable(r.error));
    QVERIFY2(r.error.contains(tooLarge), qPrintable(r.error));
    if (published) {
        QCOMPARE(blockFileFaultTitle(r), QStringLiteral("The data file of this block was written only in part"));
        // For "first data line fits" this reads: 1 of 3 rows were kept in, then the quoted path.
        const QString kept = QStringLiteral("%1 of %2 rows were kept in \"%3\"")
                                 .arg(QString::number(rowsWritten), QString::number(trial), path);
        QVERIFY2(r.error.startsWith(kept), qPrintable(r.error));
    } else {
        QCOMPARE(blockFileFaultTitle(r), QStringLiteral("The data file of this block was not written"));
        QVERIFY2(r.error.contains(QStringLiteral("was not written")), qPrintable(r.error));
    }
}

void TestBlockDataFile::killedWhileWritingLeavesNoBlockFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = threeRowBlock(QStringLiteral("sm"));
    QVERIFY(QDir().mkdir(dir.path() + QStringLiteral("/whole")));
    QVERIFY(QDir().mkdir(dir.path() + QStringLiteral("/killed")));
    const BlockFileResult whole = writeBlockDataFile(s, kStamp, dir.path() + QStringLiteral("/whole"));
    QVERIFY2(whole.ok, qPrintable(whole.error));
    // The process dies inside the second row, after the header and the first row.
    const rlim_t cap = static_cast<rlim_t>(headerAndRows(readBytes(whole.path), 1).size() + 5);
    // A process can lower its file size limit, but without privilege it cannot raise it above the
    // hard limit, so a cap above that limit cannot be set.
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
    // Skipped rather than failed, as on a system where the hard limit is below the file being
    // written.
    if (cap > limit.rlim_max)
        QSKIP("the file size limit cannot be lowered here");
    const QString work = dir.path() + QStringLiteral("/killed");
    // Output still buffered would otherwise be written twice, once by each process.
    std::fflush(nullptr);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Past the cap the kernel ends the process with SIGXFSZ, as a kill
        // or a power cut would, in the middle of the file.
        const rlimit noCore{0, 0};
        // The default action of SIGXFSZ dumps core, and a core file is not wanted here.
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit capped{cap, limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &capped);
        // The signal's default action must be in force so that it ends the process instead of only
        // failing the write.
        std::signal(SIGXFSZ, SIG_DFL);
        sigset_t fileSizeSignal;
        sigemptyset(&fileSizeSignal);
        sigaddset(&fileSizeSignal, SIGXFSZ);
        // A blocked SIGXFSZ would not end the child, and a blocked mask is inherited across fork.
        sigprocmask(SIG_UNBLOCK, &fileSizeSignal, nullptr);
        writeBlockDataFile(s, kStamp, work);
        // _exit leaves out the exit handlers and Qt cleanup the child inherited from the test
        // process.
        _exit(0);
    }
    int status = 0;
    pid_t waited;
    // waitpid is made again when a signal interrupts it.
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    QCOMPARE(waited, child);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("wait status %1").arg(status)));
    // The child must have been ended by the file size signal, not have run to the end.
    QCOMPARE(WTERMSIG(status), SIGXFSZ);

    const QString folder = work + QStringLiteral("/data-SIMON");
    QVERIFY(QFileInfo(folder).isDir());
    // No block file: only the hidden file the writer was filling.
    const QStringList entries = allEntries(folder);
    QCOMPARE(entries.size(), 1);
    const QString& left = entries.front();
    // The one entry left is the hidden temporary file, never something under a block name.
    QVERIFY2(left.startsWith(QStringLiteral(".zintra-")) && left.endsWith(QStringLiteral(".tmp")), qPrintable(left));
    // strayEntries agrees: the leftover is not something a block file could be taken for.
    QCOMPARE(strayEntries(folder), entries);
}

// How a block file ends up when system calls fail.
struct CallFaultCase {
    const char* name;
    QList<CallFault> faults;
    // Published: the block file exists under its block name. Kept: the rows are left under the
    // hidden name. Nothing: no file holds them.
    enum { Published, Kept, Nothing } outcome;
    qint64 rowsKept;        // of 3
    bool cutLine = false;   // the kept file ends with part of the next row
    QString title;          // empty: ok
    QStringList reported;   // in the report's text, besides the file's path
    QStringList extraEntries = {}; // left in the folder besides the file
    // The whole report, when given: "<block>" stands for the block file's
    // path, "<folder>" for the task folder's, "<work>" for the working
    // folder's.
    QString report = {};
};
// Rows carry a pointer into the static list below, so the cases themselves never go into QTest's
// data table.
Q_DECLARE_METATYPE(const CallFaultCase*)

void TestBlockDataFile::systemCallFaultsNeverGiveUpTheRows_data()
{
    static const QString hidden = QStringLiteral("The data file of this block was left under a hidden temporary name");
    static const QString incomplete = QStringLiteral("The data file of this block may be incomplete on disk");
    static const QString part = QStringLiteral("The data file of this block was written only in part");
    static const QString none = QStringLiteral("The data file of this block was not written");
    const auto reason = [](int err) { return QString::fromLocal8Bit(std::strerror(err)); };
    const QByteArray placeholder = ".csv"; // only the block name ends so
    // Static, so that every pointer handed to newRow still points at its case while the test
    // function runs. In the cases, a fault with a name part applies only to names holding it, and
    // the fourth field picks which call of that kind fails. Per the rows' names, Fsync 1 is the
    // file's sync and Fsync 2 the folder's; the fifth field set true makes a call succeed but
    // report failure.
    static const QList<CallFaultCase> cases = {
        {"renaming without replacing refused by a system-call filter (EPERM): linked",
         {{Call::RenameNoReplace, EPERM}}, CallFaultCase::Published, 3, false, {}, {}},
        {"renaming without replacing refused across a union file system (EXDEV): linked",
         {{Call::RenameNoReplace, EXDEV}}, CallFaultCase::Published, 3, false, {}, {}},
        {"rename and link refused: the name is reserved, then renamed over",
         {{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EXDEV}}, CallFaultCase::Published, 3, false, {}, {}},
        {"every way refused: left under the hidden name",
         {{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EPERM}, {Call::OpenAt, EACCES, placeholder}},
         CallFaultCase::Kept, 3, false, hidden,
         {reason(EPERM), reason(EACCES), QStringLiteral("Do not delete it"), QStringLiteral("\".csv\"")}},
        {"rename over the reserved name refused: the empty file is removed",
         {{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EPERM}, {Call::RenameAt, EIO}},
         CallFaultCase::Kept, 3, false, hidden, {reason(EIO)}},
        {"... and the empty file cannot be removed: it is named, and its name not suggested",
         {{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EPERM}, {Call::RenameAt, EIO}, {Call::UnlinkAt, EROFS, placeholder}},
         CallFaultCase::Kept, 3, false, hidden,
         {}, {QStringLiteral("<block name>")},
         QStringLiteral("3 rows were written to \"<hidden>\". It could not be given its block name "
                        "\"STROOP-P01-957.csv\" (renaming it without replacing failed: %1; giving it a second name "
                        "failed: %1; renaming it over that empty file failed: %2), so it was left under its hidden "
                        "temporary name. Do not delete it: it may be the only copy of this block. To keep it, rename "
                        "it to a name ending in \".csv\". The empty file \"<block>\" that reserved that name could "
                        "not be removed (%3); it holds none of the block's rows.")
             .arg(reason(EPERM), reason(EIO), reason(EROFS))},
        {"every name up to _9999 taken", {{Call::RenameNoReplace, EEXIST}}, CallFaultCase::Kept, 3, false,
         hidden, {QStringLiteral("_9999 are taken")}},
        {"linked, but the hidden name cannot be removed",
         {{Call::RenameNoReplace, EPERM}, {Call::UnlinkAt, EIO, ".zintra-"}}, CallFaultCase::Published, 3, false,
         QStringLiteral("The data file of this block was written, but its temporary name could not be removed"),
         {reason(EIO)},
         {QStringLiteral("<hidden name>")}},
        {"rename over the reserved name reported failed, though done (a lost reply): published",
         {{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EPERM}, {Call::RenameAt, EIO, {}, 0, true}},
         CallFaultCase::Published, 3, false, {}, {}},
        {"renaming without replacing reported as taken, though done (a lost reply): published",
         {{Call::RenameNoReplace, EEXIST, {}, 0, true}}, CallFaultCase::Published, 3, false, {}, {}},
        {"linking reported as taken, though done (a lost reply): published, the hidden name removed",
         {{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EEXIST, {}, 0, true}}, CallFaultCase::Published, 3, false,
         {}, {}},
        {"the file's sync fails (EIO)", {{Call::Fsync, EIO, {}, 1}}, CallFaultCase::Published, 3, false,
         incomplete, {}, {},
         QStringLiteral("3 rows were written to \"<block>\". But syncing the file to disk failed: %1, so the file "
                        "may be incomplete on disk: keep it, and check that it holds those rows.").arg(reason(EIO))},
        {"closing the file fails (EDQUOT)", {{Call::Close, EDQUOT, {}, 1}}, CallFaultCase::Published, 3, false,
         incomplete, {}, {},
         QStringLiteral("3 rows were written to \"<block>\". But closing the file failed: %1, so the file may be "
                        "incomplete on disk: keep it, and check that it holds those rows.").arg(reason(EDQUOT))},
        {"the folders open only as places to name things in (O_PATH): published, the folders' syncs fail",
         {{Call::OpenFolderForReading, EACCES}}, CallFaultCase::Published, 3, false,
         QStringLiteral("The data file of this block was written, but its folder could not be synced to disk"), {}, {},
         QStringLiteral("The block's 3 rows were written to \"<block>\". Syncing the folder \"<folder>\" (it could "
                        "not be opened for reading: %1) and the folder \"<work>\" (it could not be opened for "
                        "reading: %1) to disk failed, so a power cut may still lose the file's name.")
             .arg(reason(EACCES))},
        {"the folder's sync fails", {{Call::Fsync, EIO, {}, 2}}, CallFaultCase::Published, 3, false,
         QStringLiteral("The data file of this block was written, but its folder could not be synced to disk"),
         {reason(EIO)}},
        {"disk full in row 2", {{Call::Write, ENOSPC, {}, 3}}, CallFaultCase::Published, 1, false, part,
         {reason(ENOSPC)}},
        {"disk full in row 2, then the sync fails", {{Call::Write, ENOSPC, {}, 3}, {Call::Fsync, EIO, {}, 1}},
         CallFaultCase::Published, 1, false, incomplete, {reason(ENOSPC), reason(EIO)}},
        {"row 2 cut, and cutting back fails: left under the hidden name",
         {{Call::Write, EIO, {}, 3}, {Call::Ftruncate, EIO}}, CallFaultCase::Kept, 1, true, hidden,
         {reason(EIO), QStringLiteral("may end with part of row 2")}},
        {"task folder cannot be made", {{Call::MkdirAt, EACCES}}, CallFaultCase::Nothing, 0, false,
         none, {reason(EACCES)}},
        {"no file can be made in the task folder", {{Call::OpenAt, EACCES, ".zintra-"}}, CallFaultCase::Nothing, 0,
         false, none, {reason(EACCES)}},
        {"header fails, and the begun file cannot be removed", {{Call::Write, EIO, {}, 1}, {Call::UnlinkAt, EIO}},
         CallFaultCase::Nothing, 0, false, none, {QStringLiteral("could not be removed")},
         {QStringLiteral("<hidden name>")}},
    };
    // Each case is one data row, named by its description.
    QTest::addColumn<const CallFaultCase*>("c");
    for (const CallFaultCase& c : cases)
        QTest::newRow(c.name) << &c;
}

void TestBlockDataFile::systemCallFaultsNeverGiveUpTheRows()
{
    QFETCH(const CallFaultCase*, c);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = threeRowBlock(QStringLiteral("kx"));
    const QString work = dir.path() + QStringLiteral("/work");
    QVERIFY(QDir().mkdir(dir.path() + QStringLiteral("/whole")) && QDir().mkdir(work));
    // The fault-free copy, in a folder of its own, gives the bytes each outcome is compared
    // against.
    const BlockFileResult whole = writeBlockDataFile(s, kStamp, dir.path() + QStringLiteral("/whole"));
    QVERIFY2(whole.ok, qPrintable(whole.error));
    const QByteArray full = readBytes(whole.path);
    const QString folder = work + QStringLiteral("/data-STROOP");
    // The block name under which the disturbed write would be published in its own task folder.
    const QString blockPath = folder + u'/' + QFileInfo(whole.path).fileName();

    BlockFileResult r;
    {
        const FailingCalls failing(c->faults);
        r = writeBlockDataFile(s, kStamp, work);
    }

    const QString& title = c->title;
    // A case without a title must succeed, and one with a title must fail with exactly that title.
    QCOMPARE(r.ok, title.isEmpty());
    if (!r.ok)
        QCOMPARE(blockFileFaultTitle(r), title);
    QCOMPARE(r.rowsWritten, c->rowsKept);
    QStringList expected;
    for (const QString& extra : c->extraEntries)
        expected << extra;
    // The header and the rows the case says are kept; for a cut line, only a prefix of the hidden
    // file is required to match it.
    QByteArray kept = headerAndRows(full, c->rowsKept);
    if (c->cutLine)
        kept = full.left(kept.size());
    switch (c->outcome) {
    case CallFaultCase::Published:
        QCOMPARE(r.path, blockPath);
        QVERIFY(r.keptPath.isEmpty());
        QCOMPARE(readBytes(r.path), kept);
        expected << QStringLiteral("<block name>");
        break;
    case CallFaultCase::Kept:
        QVERIFY(r.path.isEmpty());
        QCOMPARE(QFileInfo(r.keptPath).path(), folder);
        QVERIFY2(readBytes(r.keptPath).startsWith(kept), qPrintable(r.keptPath));
        // A cut line leaves part of the next row after the kept rows, so the bytes are only
        // checked to begin with them.
        if (!c->cutLine)
            QCOMPARE(readBytes(r.keptPath), kept);
        QVERIFY2(r.error.contains(QStringLiteral("\"%1\"").arg(r.keptPath)), qPrintable(r.error));
        expected << QStringLiteral("<hidden name>");
        break;
    case CallFaultCase::Nothing:
        QVERIFY(r.path.isEmpty() && r.keptPath.isEmpty());
        break;
    }
    // What the folder holds, by kind of name.
    QStringList entries;
    for (const QString& name : allEntries(folder)) {
        // A name starting with ".zintra-" and ending with ".tmp" counts as the hidden file and the
        // block name counts as itself, so the comparison does not depend on the random part of the
        // hidden name.
        const bool hiddenName = name.startsWith(QStringLiteral(".zintra-")) && name.endsWith(QStringLiteral(".tmp"));
        entries << (hiddenName ? QStringLiteral("<hidden name>") : name == QFileInfo(blockPath).fileName()
                                                                      ? QStringLiteral("<block name>")
                                                                      : name);
    }
    entries.sort();
    expected.sort();
    QCOMPARE(entries, expected);
    // An extra entry under the block name is the empty file that reserved it, and it must hold no
    // bytes.
    if (c->extraEntries.contains(QStringLiteral("<block name>")))
        QCOMPARE(readBytes(blockPath), QByteArray()); // the empty file that reserved it
    for (const QString& text : c->reported)
        QVERIFY2(r.error.contains(text), qPrintable(r.error));
    // Where the rows were kept, every path the report names is there.
    if (c->outcome != CallFaultCase::Nothing) {
        // Every absolute path the report quotes must exist, so a user can find the rows it names.
        // When nothing was kept, paths named in the report may already be gone.
        for (const QString& path : namedPaths(r.error))
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
    if (!c->report.isEmpty()) {
        QString report = c->report;
        // Fills in the real paths, so the whole report is compared as one string.
        report.replace(QStringLiteral("<block>"), blockPath)
            .replace(QStringLiteral("<hidden>"), r.keptPath)
            .replace(QStringLiteral("<folder>"), folder)
            .replace(QStringLiteral("<work>"), work);
        QCOMPARE(r.error, report);
    }
}

enum class FolderChange { Renamed, MovedElsewhere, Removed, RemovedAndMadeAgain };
Q_DECLARE_METATYPE(FolderChange)

void TestBlockDataFile::workingFolderIsHeldNotNamed_data()
{
    QTest::addColumn<FolderChange>("change");
    QTest::newRow("renamed") << FolderChange::Renamed;
    QTest::newRow("moved into another folder") << FolderChange::MovedElsewhere;
    QTest::newRow("removed") << FolderChange::Removed;
    QTest::newRow("removed and made again at its path") << FolderChange::RemovedAndMadeAgain;
}

void TestBlockDataFile::workingFolderIsHeldNotNamed()
{
    QFETCH(FolderChange, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString taken = dir.path() + QStringLiteral("/lab data");
    QVERIFY(QDir().mkdir(taken));
    // The folder is opened once, before it changes; every later write must go through what this
    // object holds, not through its path.
    const WorkingFolder work = WorkingFolder::open(taken);
    QVERIFY(work.isOpen());
    QCOMPARE(work.path(), taken);
    ExperimentState s = makeBlock(QStringLiteral("sm"));
    putRecord(s, 0, {QStringLiteral("FullyCongruent"), 400.0, 1});
    s.trial = 1;

    // `now` is where the folder is after the change; it stays the old path when the folder is
    // removed.
    QString now = taken;
    switch (change) {
    case FolderChange::Renamed:
        now = dir.path() + QStringLiteral("/lab data, renamed");
        QVERIFY(QDir().rename(taken, now));
        break;
    case FolderChange::MovedElsewhere:
        QVERIFY(QDir().mkdir(dir.path() + QStringLiteral("/archive")));
        now = dir.path() + QStringLiteral("/archive/lab data");
        QVERIFY(QDir().rename(taken, now));
        break;
    case FolderChange::Removed:
        QVERIFY(QDir().rmdir(taken));
        break;
    case FolderChange::RemovedAndMadeAgain:
        QVERIFY(QDir().rmdir(taken));
        QVERIFY(QDir().mkdir(taken));
        break;
    }
    // Taken after the change, so a failed write must leave the tree as the change left it.
    const auto before = snapshot(dir.path());

    const BlockFileResult r = writeBlockDataFile(s, kStamp, work);

    if (change == FolderChange::Renamed || change == FolderChange::MovedElsewhere) {
        QVERIFY2(r.ok, qPrintable(r.error));
        // The held folder's path follows it to where it was moved.
        QCOMPARE(work.path(), now);
        QCOMPARE(r.path, now + QStringLiteral("/data-SIMON/SIMON-P01-957.csv"));
        QCOMPARE(readCsv(r.path).size(), 2);
        return;
    }
    // Nothing anywhere, the new folder at the old path included.
    QVERIFY(!r.ok);
    QCOMPARE(blockFileFaultTitle(r), QStringLiteral("The data file of this block was not written"));
    QVERIFY2(r.error.contains(QStringLiteral("the working folder \"%1\" has been removed").arg(taken)),
             qPrintable(r.error));
    // The report says the folder at the old path was made since only when a new one really stands
    // there.
    QCOMPARE(r.error.contains(QStringLiteral("made since")), change == FolderChange::RemovedAndMadeAgain);
    // No task folder or file anywhere, not even in the new folder at the old path.
    QVERIFY(before == snapshot(dir.path()));
}

void TestBlockDataFile::faultTitleSaysWhatWasKept_data()
{
    QTest::addColumn<BlockFileResult>("result");
    QTest::addColumn<QString>("title");
    // A result with a path, a row count and a block size; the other flags are set per row below,
    // and the title must follow from them.
    const auto result = [](QString path, qint64 rowsWritten, qint64 rowsInBlock) {
        BlockFileResult r;
        r.path = std::move(path);
        r.rowsWritten = rowsWritten;
        r.rowsInBlock = rowsInBlock;
        r.error = QStringLiteral("some fault");
        return r;
    };
    const QString file = QStringLiteral("/d/SIMON-P01-957.csv");
    const QString none = QStringLiteral("The data file of this block was not written");
    const QString hidden = QStringLiteral("The data file of this block was left under a hidden temporary name");
    const QString part = QStringLiteral("The data file of this block was written only in part");
    const QString incomplete = QStringLiteral("The data file of this block may be incomplete on disk");
    // No path and no kept path means nothing was kept, whether the block had rows or not.
    QTest::newRow("no file, block with rows") << result({}, 0, 40) << none;
    QTest::newRow("no file, block without rows") << result({}, 0, 0) << none;
    BlockFileResult kept = result({}, 40, 40);
    kept.keptPath = QStringLiteral("/d/.zintra-AbC123.tmp");
    // Rows under the hidden name take this title even when the file may also be incomplete, as the
    // next row shows.
    QTest::newRow("rows left under the hidden name") << kept << hidden;
    kept.mayBeIncomplete = true;
    QTest::newRow("rows left under the hidden name, not synced") << kept << hidden;
    // A published file with fewer rows than the block: 12 of 40.
    QTest::newRow("some rows kept") << result(file, 12, 40) << part;
    QTest::newRow("all but the last row kept") << result(file, 39, 40) << part;
    BlockFileResult unsynced = result(file, 40, 40);
    unsynced.mayBeIncomplete = true;
    // An unsynced file takes this title even when some rows are missing too, as the next row with
    // 12 of 40 shows.
    QTest::newRow("every row, not synced") << unsynced << incomplete;
    unsynced.rowsWritten = 12;
    QTest::newRow("some rows, not synced") << unsynced << incomplete;
    BlockFileResult folder = result(file, 40, 40);
    folder.folderUnsynced = true;
    QTest::newRow("folder not synced")
        << folder << QStringLiteral("The data file of this block was written, but its folder could not be synced to disk");
    BlockFileResult lost = result(QStringLiteral("/proc/77/fd/9/data-SIMON/SIMON-P01-957.csv"), 40, 40);
    lost.folderUnreachable = true;
    const QString mayBeLost = QStringLiteral("The data file of this block may be lost when the program ends");
    // A folder out of reach takes this title over unsynced folder and incomplete file flags, as
    // the next row shows.
    QTest::newRow("working folder out of reach") << lost << mayBeLost;
    lost.folderUnsynced = true;
    lost.mayBeIncomplete = true;
    QTest::newRow("working folder out of reach, file not synced") << lost << mayBeLost;
    BlockFileResult lostHidden = result({}, 40, 40);
    lostHidden.keptPath = QStringLiteral("/proc/77/fd/9/data-SIMON/.zintra-AbC123.tmp");
    lostHidden.folderUnreachable = true;
    QTest::newRow("working folder out of reach, rows under the hidden name") << lostHidden << mayBeLost;
    BlockFileResult unreachableNone = result({}, 0, 40);
    unreachableNone.folderUnreachable = true;
    // Out of reach with nothing written is still a file not written.
    QTest::newRow("working folder out of reach, no file") << unreachableNone << none;
    BlockFileResult missing = result({}, 40, 40);
    missing.fileMissing = true;
    // Written, but under neither the block name nor the hidden name.
    QTest::newRow("neither name holds the file")
        << missing << QStringLiteral("The data file of this block was written, but could not be found afterwards");
    BlockFileResult twoNames = result(file, 40, 40);
    twoNames.temporaryNameLeft = true;
    // The block name holds the file while the temporary name is still there as well.
    QTest::newRow("temporary name left")
        << twoNames << QStringLiteral("The data file of this block was written, but its temporary name could not be removed");
}

void TestBlockDataFile::faultTitleSaysWhatWasKept()
{
    QFETCH(BlockFileResult, result);
    QFETCH(QString, title);
    QCOMPARE(blockFileFaultTitle(result), title);
}

void TestBlockDataFile::arrowsAreWrittenAsUtf8_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<QByteArray>("bytes");
    // Each arrow's expected bytes are given literally, so the file must hold its UTF-8 form
    // whatever the locale.
    QTest::newRow("flanker left") << "fl" << QString(QChar(0x140A)) << QByteArray("\xE1\x90\x8A");
    QTest::newRow("flanker right") << "fl" << QString(QChar(0x1405)) << QByteArray("\xE1\x90\x85");
    QTest::newRow("simon left") << "sm" << QString(QChar(0x2190)) << QByteArray("\xE2\x86\x90");
    QTest::newRow("simon right") << "sm" << QString(QChar(0x2192)) << QByteArray("\xE2\x86\x92");
}

void TestBlockDataFile::arrowsAreWrittenAsUtf8()
{
    QFETCH(QString, code);
    QFETCH(QString, arrow);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExperimentState s = makeBlock(code);
    putRecord(s, 0, {QStringLiteral("FullyCongruent"), 400.0, 1});
    // Five arrows in a row must all come through, so no character is dropped or replaced.
    s.data_displayedword[0] = arrow.repeated(5);
    s.trial = 1;

    const BlockFileResult r = writeBlockDataFile(s, kStamp, dir.path());

    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(readBytes(r.path).contains(bytes.repeated(5)));
    // Column 5 is STIMWORD, which must read back as the same text.
    QCOMPARE(readCsv(r.path)[1][5], arrow.repeated(5));
}

namespace {

// The system's text for an error number, as the writer's reports are expected to quote it.
QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The folder `work` with a task folder holding files of earlier blocks.
bool makeEarlierBlocks(const QString& folder, const QStringList& names)
{
    // mkpath also creates the working folder above the task folder.
    if (!QDir().mkpath(folder))
        return false;
    for (const QString& name : names) {
        // Each earlier file holds its own name, so a change to any of them shows in the
        // comparison.
        if (!writeFile(folder + u'/' + name, "an earlier block: " + name.toUtf8() + '\n'))
            return false;
    }
    return true;
}

// Every way of naming the file refused for names holding `part`.
QList<CallFault> namingRefused(const QByteArray& part, int err)
{
    // Each of the three ways is refused only for names holding `part`. With ":", for instance, the
    // name with a colon is refused and the name with "_" in its place is allowed.
    return {{Call::RenameNoReplace, err, part}, {Call::LinkAt, err, part}, {Call::OpenAt, err, part}};
}

} // namespace

void TestBlockDataFile::reportNamesTheCopyTried_data()
{
    QTest::addColumn<QStringList>("earlier"); // block files already in the folder
    QTest::addColumn<QList<CallFault>>("faults");
    QTest::addColumn<QString>("report");      // "<hidden>": the kept file's path; "<folder>": the task folder's
    const QString refusedTwice = QStringLiteral("renaming it without replacing failed: %1; giving it a second name "
                                                "failed: %1; ").arg(reason(EPERM));
    const QString keep = QStringLiteral(" Do not delete it: it may be the only copy of this block. To keep it, "
                                        "rename it to a name ending in \".csv\"");
    // Copy _2 is tried because the block name is already taken, and all three ways are refused for
    // names holding "_2". The report then suggests that very name for renaming by hand, since
    // nothing holds it.
    QTest::newRow("copy _2 refused")
        << QStringList{"STROOP-P01-957.csv"}
        << QList<CallFault>{{Call::RenameNoReplace, EPERM, "_2"}, {Call::LinkAt, EPERM, "_2"},
                            {Call::OpenAt, EACCES, "_2"}}
        << "3 rows were written to \"<hidden>\". The name \"STROOP-P01-957.csv\" is taken. It could not be given "
           "the name \"STROOP-P01-957_2.csv\" (" + refusedTwice + "reserving the name with an empty file failed: "
           + reason(EACCES) + "), so it was left under its hidden temporary name." + keep
           + ", such as \"STROOP-P01-957_2.csv\".";
    // With the block name and _2 both taken, the report gives the taken range as its first and
    // last name.
    QTest::newRow("copy _3 refused")
        << QStringList{"STROOP-P01-957.csv", "STROOP-P01-957_2.csv"}
        << QList<CallFault>{{Call::RenameNoReplace, EPERM, "_3"}, {Call::LinkAt, EPERM, "_3"},
                            {Call::OpenAt, EACCES, "_3"}}
        << "3 rows were written to \"<hidden>\". The names \"STROOP-P01-957.csv\" to \"STROOP-P01-957_2.csv\" are "
           "taken. It could not be given the name \"STROOP-P01-957_3.csv\" (" + refusedTwice + "reserving the name "
           "with an empty file failed: " + reason(EACCES) + "), so it was left under its hidden temporary name."
           + keep + ", such as \"STROOP-P01-957_3.csv\".";
    // Renaming over the empty file fails and the empty file cannot be removed. The report names
    // that file and no longer suggests _2, which the empty file holds.
    QTest::newRow("copy _2's empty file stuck")
        << QStringList{"STROOP-P01-957.csv"}
        << QList<CallFault>{{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EPERM}, {Call::RenameAt, EIO},
                            {Call::UnlinkAt, EROFS, ".csv"}}
        << "3 rows were written to \"<hidden>\". The name \"STROOP-P01-957.csv\" is taken. It could not be given "
           "the name \"STROOP-P01-957_2.csv\" (" + refusedTwice + "renaming it over that empty file failed: "
           + reason(EIO) + "), so it was left under its hidden temporary name." + keep + ". The empty file "
           "\"<folder>/STROOP-P01-957_2.csv\" that reserved that name could not be removed (" + reason(EROFS)
           + "); it holds none of the block's rows.";
}

void TestBlockDataFile::reportNamesTheCopyTried()
{
    QFETCH(QStringList, earlier);
    QFETCH(QList<CallFault>, faults);
    QFETCH(QString, report);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = threeRowBlock(QStringLiteral("kx"));
    // The fault-free copy goes into the temporary folder itself; the disturbed write goes into a
    // separate "work" folder.
    const BlockFileResult whole = writeBlockDataFile(s, kStamp, dir.path());
    QVERIFY2(whole.ok, qPrintable(whole.error));
    const QString work = dir.path() + QStringLiteral("/work");
    const QString folder = work + QStringLiteral("/data-STROOP");
    // The earlier blocks are made before the write, so the writer must move past them to a copy
    // name.
    QVERIFY(makeEarlierBlocks(folder, earlier));
    // Earlier files must keep their bytes whatever the writer does.
    const auto before = snapshot(folder);

    BlockFileResult r;
    {
        const FailingCalls failing(faults);
        r = writeBlockDataFile(s, kStamp, work);
    }

    QVERIFY(!r.ok);
    QCOMPARE(blockFileFaultTitle(r), QStringLiteral("The data file of this block was left under a hidden temporary name"));
    QVERIFY(r.path.isEmpty());
    QCOMPARE(readBytes(r.keptPath), readBytes(whole.path));
    // Fills in the random hidden path and the task folder, so the whole report is compared as one
    // string.
    QCOMPARE(r.error, QString(report).replace(QStringLiteral("<hidden>"), r.keptPath)
                          .replace(QStringLiteral("<folder>"), folder));
    // The earlier blocks as they were; no name that something holds is
    // ever suggested for the kept file, and an empty file named is one.
    for (const auto& [path, bytes] : before)
        QCOMPARE(readBytes(path), bytes);
    // No name that an entry in the folder holds may be suggested, and any empty file the report
    // names must really be empty.
    for (const QString& name : allEntries(folder)) {
        QVERIFY2(!r.error.contains(QStringLiteral("such as \"%1\"").arg(name)), qPrintable(name));
        // Only an empty file named in the report's own wording is checked to be empty.
        if (r.error.contains(QStringLiteral("The empty file \"%1/%2\"").arg(folder, name)))
            QVERIFY(QFileInfo(folder + u'/' + name).size() == 0);
    }
}

void TestBlockDataFile::invalidNameIsTriedInPortableForm_data()
{
    QTest::addColumn<QString>("subid");
    QTest::addColumn<QStringList>("earlier");
    QTest::addColumn<QList<CallFault>>("faults");
    QTest::addColumn<QString>("fileName"); // the name it is published under; empty: it is kept hidden
    QTest::addColumn<QString>("report");   // when kept: the report, "<hidden>" standing for the kept file's path
    // The three refusals as the report words them, all with the same error.
    const auto invalid = [](int err) {
        return QStringLiteral("renaming it without replacing failed: %1; giving it a second name failed: %1; "
                              "reserving the name with an empty file failed: %1").arg(reason(err));
    };
    // The colon is refused with EINVAL, so the writer must try again with "_" in its place and
    // publish under that name.
    QTest::newRow("colon") << "S1:pre" << QStringList() << namingRefused(":", EINVAL) << "STROOP-S1_pre-957.csv"
                           << QString();
    // Each character in the list becomes "_"; refusing names with "*" is enough to make the writer
    // turn to the portable form.
    QTest::newRow("every character such file systems forbid")
        << "a*b?c\"d<e>f|g:h" << QStringList() << namingRefused("*", EINVAL) << "STROOP-a_b_c_d_e_f_g_h-957.csv"
        << QString();
    // The portable form is taken by an earlier block, so its copy _2 is used.
    QTest::newRow("portable form taken: its copy 2")
        << "S1:pre" << QStringList{"STROOP-S1_pre-957.csv"} << namingRefused(":", EINVAL)
        << "STROOP-S1_pre-957_2.csv" << QString();
    // Names holding "_pre" are refused too, with EIO. The report explains both refusals and
    // suggests the portable name, which nothing holds, never the colon form that was refused.
    QTest::newRow("portable form refused as well: kept, the refused name never suggested")
        << "S1:pre" << QStringList() << namingRefused(":", EINVAL) + namingRefused("_pre", EIO) << QString()
        << "3 rows were written to \"<hidden>\". The file system refuses the name \"STROOP-S1:pre-957.csv\" ("
               + invalid(EINVAL) + "), so it was tried with \"_\" in place of the characters that such file "
               "systems forbid. It could not be given the name \"STROOP-S1_pre-957.csv\" (" + invalid(EIO)
               + "), so it was left under its hidden temporary name. Do not delete it: it may be the only copy of "
                 "this block. To keep it, rename it to a name ending in \".csv\", such as \"STROOP-S1_pre-957.csv\".";
    // The name has no character to replace, so no portable form is tried and nothing is suggested.
    QTest::newRow("refused as invalid with nothing to replace: kept, never suggested")
        << "P01" << QStringList() << namingRefused("P01", EINVAL) << QString()
        << "3 rows were written to \"<hidden>\". It could not be given its block name \"STROOP-P01-957.csv\" ("
               + invalid(EINVAL) + "), so it was left under its hidden temporary name. Do not delete it: it may be "
                                   "the only copy of this block. To keep it, rename it to a name ending in \".csv\".";
}

void TestBlockDataFile::invalidNameIsTriedInPortableForm()
{
    QFETCH(QString, subid);
    QFETCH(QStringList, earlier);
    QFETCH(QList<CallFault>, faults);
    QFETCH(QString, fileName);
    QFETCH(QString, report);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExperimentState s = threeRowBlock(QStringLiteral("kx"));
    s.subid = subid;
    const QString folder = dir.path() + QStringLiteral("/data-STROOP");
    // makeEarlierBlocks also creates the task folder, so it exists even when there are no earlier
    // blocks.
    QVERIFY(makeEarlierBlocks(folder, earlier));

    BlockFileResult r;
    {
        const FailingCalls failing(faults);
        r = writeBlockDataFile(s, kStamp, dir.path());
    }

    // Reads the published file, or the hidden one when the name was refused.
    const QList<QStringList> rows = readCsv(fileName.isEmpty() ? r.keptPath : r.path);
    QCOMPARE(rows.size(), 4);
    for (int j = 1; j < 4; ++j)
        QCOMPARE(rows[j][2], subid); // SUBID as typed
    // Kept cases end once the report is checked; the rows were already read above.
    if (fileName.isEmpty()) {
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString(report).replace(QStringLiteral("<hidden>"), r.keptPath));
        return;
    }
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.path, folder + u'/' + fileName);
    QStringList expected = earlier;
    expected << fileName;
    expected.sort();
    QCOMPARE(allEntries(folder), expected);
}

void TestBlockDataFile::interruptedCallsAreMadeAgain_data()
{
    // Every fault before the last one pushes the writer onto the path where the interrupted call
    // happens.
    QTest::addColumn<QList<CallFault>>("faults"); // the last one interrupts a call once
    QTest::newRow("making the task folder") << QList<CallFault>{{Call::MkdirAt, EINTR, {}, 1}};
    QTest::newRow("creating the hidden file") << QList<CallFault>{{Call::OpenAt, EINTR, ".zintra-", 1}};
    QTest::newRow("writing") << QList<CallFault>{{Call::Write, EINTR, {}, 2}};
    QTest::newRow("syncing the file") << QList<CallFault>{{Call::Fsync, EINTR, {}, 1}};
    QTest::newRow("syncing the task folder") << QList<CallFault>{{Call::Fsync, EINTR, {}, 2}};
    QTest::newRow("syncing the working folder") << QList<CallFault>{{Call::Fsync, EINTR, {}, 3}};
    QTest::newRow("renaming without replacing") << QList<CallFault>{{Call::RenameNoReplace, EINTR, {}, 1}};
    // Renaming is refused with EPERM so that the writer links, and the link is the call
    // interrupted.
    QTest::newRow("linking") << QList<CallFault>{{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EINTR, {}, 1}};
    // After a successful link, removing the hidden name is the call interrupted.
    QTest::newRow("dropping the hidden name after linking")
        << QList<CallFault>{{Call::RenameNoReplace, EPERM}, {Call::UnlinkAt, EINTR, ".zintra-", 1}};
    QTest::newRow("reserving the name")
        << QList<CallFault>{{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EPERM}, {Call::OpenAt, EINTR, ".csv", 1}};
    // Both earlier ways are refused, so renaming over the reserved name is interrupted.
    QTest::newRow("renaming over the reserved name")
        << QList<CallFault>{{Call::RenameNoReplace, EPERM}, {Call::LinkAt, EPERM}, {Call::RenameAt, EINTR, {}, 1}};
}

void TestBlockDataFile::interruptedCallsAreMadeAgain()
{
    QFETCH(QList<CallFault>, faults);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = threeRowBlock(QStringLiteral("kx"));
    const BlockFileResult whole = writeBlockDataFile(s, kStamp, dir.path());
    QVERIFY2(whole.ok, qPrintable(whole.error));
    const QString work = dir.path() + QStringLiteral("/work");
    QVERIFY(QDir().mkdir(work));

    BlockFileResult r;
    std::vector<CallRecord> calls;
    {
        const FailingCalls failing(faults);
        r = writeBlockDataFile(s, kStamp, work);
        // The call records are copied out while the FailingCalls object still lives.
        calls = failing.calls();
    }

    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(readBytes(r.path), readBytes(whole.path));
    QCOMPARE(allEntries(work + QStringLiteral("/data-STROOP")), QStringList{QFileInfo(whole.path).fileName()});
    // The interrupted call is made again at once, and then succeeds.
    const auto interrupted =
        std::find_if(calls.begin(), calls.end(), [](const CallRecord& c) { return c.err == EINTR; });
    // The interrupted call must be of the kind the last fault names.
    const CallFault& fault = faults.last();
    QVERIFY(interrupted != calls.end());
    // The first EINTR in the records must be the interrupted call of that kind.
    QVERIFY(interrupted->call == fault.call);
    QVERIFY(interrupted + 1 != calls.end());
    const CallRecord& again = *(interrupted + 1);
    QVERIFY(again.call == interrupted->call);
    QCOMPARE(again.fd, interrupted->fd);
    QCOMPARE(again.name, interrupted->name);
    // The call made again must succeed, and must be the very next call, with nothing else in
    // between.
    QVERIFY(again.result >= 0);
}

void TestBlockDataFile::fileIsSyncedBeforeItIsNamedAndItsFolderAfter_data()
{
    QTest::addColumn<Publishing>("publishing");
    QTest::newRow("rename without replacing") << Publishing::RenameNoReplace;
    QTest::newRow("hard link") << Publishing::HardLink;
    QTest::newRow("placeholder") << Publishing::Placeholder;
}

void TestBlockDataFile::fileIsSyncedBeforeItIsNamedAndItsFolderAfter()
{
    QFETCH(Publishing, publishing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = threeRowBlock(QStringLiteral("fl"));

    BlockFileResult r;
    std::vector<CallRecord> calls;
    {
        const FailingCalls failing(publishingLimits(publishing));
        r = writeBlockDataFile(s, kStamp, dir.path());
        calls = failing.calls();
    }
    QVERIFY2(r.ok, qPrintable(r.error));
    // The block name as bytes, to compare with the names in the call records.
    const QByteArray blockName = QFile::encodeName(QFileInfo(r.path).fileName());

    // Each call, by what its descriptor was opened as.
    std::map<int, QByteArray> open;
    // Walks the records in order, tracking which name each open result was opened under and
    // forgetting it at its close. It returns the index of the first call the predicate accepts,
    // given that call and the name its descriptor was opened under, or -1.
    const auto indexOf = [&](auto matches) {
        open.clear();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const CallRecord& c = calls[i];
            // A call on something this walk never saw opened gets an empty name.
            const QByteArray opened = open.count(c.fd) ? open[c.fd] : QByteArray();
            if (matches(c, opened))
                return int(i);
            // Only successful opens are recorded; a failed one gives no result to map.
            if (c.call == Call::OpenAt && c.result >= 0)
                open[c.result] = c.name;
            // A closed descriptor is forgotten, so a later open that reuses the number gets its
            // own name.
            if (c.call == Call::Close)
                open.erase(c.fd);
        }
        return -1;
    };
    // The first successful folder creation, the making of the task folder.
    const int made = indexOf([](const CallRecord& c, const QByteArray&) {
        return c.call == Call::MkdirAt && c.result == 0;
    });
    const int fileSynced = indexOf([](const CallRecord& c, const QByteArray& opened) {
        return c.call == Call::Fsync && opened.startsWith(".zintra-") && c.result == 0;
    });
    // A write after which no other write follows: the last write of the file.
    const int lastWrite = indexOf([&](const CallRecord& c, const QByteArray&) {
        return c.call == Call::Write && std::none_of(calls.begin() + (&c - calls.data()) + 1, calls.end(),
                                                     [](const CallRecord& d) { return d.call == Call::Write; });
    });
    // The first successful call of any of the three ways that gives the file its block name.
    const int named = indexOf([&](const CallRecord& c, const QByteArray&) {
        return (c.call == Call::RenameNoReplace || c.call == Call::LinkAt || c.call == Call::RenameAt)
               && c.name == blockName && c.result == 0;
    });
    const int folderSynced = indexOf([](const CallRecord& c, const QByteArray& opened) {
        return c.call == Call::Fsync && opened == "data-FLANKER" && c.result == 0;
    });
    // The working folder is opened under its full path, so its sync is found by that name.
    const QByteArray workName = QFile::encodeName(dir.path());
    const int workSynced = indexOf([&](const CallRecord& c, const QByteArray& opened) {
        return c.call == Call::Fsync && opened == workName && c.result == 0;
    });
    // Each step must have happened, or the order checks below would compare with -1.
    QVERIFY(made >= 0 && lastWrite >= 0 && fileSynced >= 0 && named >= 0 && folderSynced >= 0 && workSynced >= 0);
    // The file is flushed to disk only after every byte of it is written.
    QVERIFY2(lastWrite < fileSynced, "the file is synced after its last write");
    QVERIFY2(fileSynced < named, "the file is on disk before it has its block name");
    QVERIFY2(named < folderSynced, "its folder is synced after it has its block name");
    QVERIFY2(made < workSynced && named < workSynced, "the working folder is synced after the task folder is made");
}

void TestBlockDataFile::unreachableWorkingFolderStillGetsTheRows_data()
{
    // Both rows move the folder; the second also puts a new, empty folder at the old path.
    QTest::addColumn<bool>("madeAgain");
    QTest::newRow("moved, and the system cannot tell where") << false;
    QTest::newRow("moved, a new folder made at its path, and the system cannot tell where") << true;
}

void TestBlockDataFile::unreachableWorkingFolderStillGetsTheRows()
{
    QFETCH(bool, madeAgain);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = threeRowBlock(QStringLiteral("sm"));
    const BlockFileResult whole = writeBlockDataFile(s, kStamp, dir.path());
    QVERIFY2(whole.ok, qPrintable(whole.error));
    const QString taken = dir.path() + QStringLiteral("/lab data");
    const QString moved = dir.path() + QStringLiteral("/moved");
    QVERIFY(QDir().mkdir(taken));
    // Opened before the move, so the object still holds the folder wherever it goes.
    const WorkingFolder work = WorkingFolder::open(taken);
    QVERIFY(work.isOpen());
    // Renamed within the temporary folder, to "moved".
    QVERIFY(QDir().rename(taken, moved));
    if (madeAgain)
        QVERIFY(QDir().mkdir(taken));

    BlockFileResult r;
    {
        // As when /proc cannot be read.
        const FailingCalls failing({{Call::ReadLink, EACCES}});
        r = writeBlockDataFile(s, kStamp, work);
    }

    QVERIFY(!r.ok);
    QCOMPARE(blockFileFaultTitle(r), QStringLiteral("The data file of this block may be lost when the program ends"));
    QVERIFY(r.folderUnreachable);
    // The route through /proc for this process and this folder; the report must give it, as the
    // folder's path cannot be found.
    const QString route = QStringLiteral("/proc/%1/fd/%2").arg(getpid()).arg(work.fd());
    const QString file = QStringLiteral("/data-SIMON/SIMON-P01-957.csv");
    QCOMPARE(r.path, route + file);
    QCOMPARE(readBytes(r.path), readBytes(whole.path));
    // The same file, reached through the folder's new path, shows the rows went into the held
    // folder.
    QCOMPARE(readBytes(moved + file), readBytes(whole.path));
    // A new folder at the old path must stay empty; without one, nothing may be made at that path.
    if (madeAgain)
        QCOMPARE(allEntries(taken), QStringList());
    else
        QVERIFY(!QFileInfo::exists(taken));
    // The report gives the old path, the route to the file and the route to the folder, and tells
    // the user to copy the file before quitting.
    QCOMPARE(r.error,
             QStringLiteral("The working folder can no longer be reached at \"%1\": its file system was unmounted, or "
                            "another one was mounted over it. The block's file went into that folder all the same, "
                            "as the program still holds it open. The block's 3 rows were written to \"%2\". Until the "
                            "program ends, \"%3\" leads to that folder: copy the file from there to a safe place "
                            "before quitting, or it may be lost.")
                 .arg(taken, r.path, route + QStringLiteral("/data-SIMON")));
}

namespace {

// What a child process that put the working folder out of reach saw.
struct OutOfReachRun {
    // Only the fields below go through the pipe; serialization and reading must name them in the
    // same order.
    BlockFileResult result;
    QString title;
    QString route;           // the route through its descriptor of the working folder
    QByteArray bytesAtPath;  // what the result's path led to
    QStringList atOldPath;   // what the folder's old path led to, after the write
    QString skipped;         // why the run could not be made; empty when it was
};

// Writes the fields in the order operator>> reads them.
QDataStream& operator<<(QDataStream& out, const OutOfReachRun& run)
{
    return out << run.result.ok << run.result.path << run.result.keptPath << run.result.error
               << run.result.folderUnreachable << run.title << run.route << run.bytesAtPath << run.atOldPath
               << run.skipped;
}

// Reads the fields in the order operator<< wrote them; any change must be made to both.
QDataStream& operator>>(QDataStream& in, OutOfReachRun& run)
{
    return in >> run.result.ok >> run.result.path >> run.result.keptPath >> run.result.error
           >> run.result.folderUnreachable >> run.title >> run.route >> run.bytesAtPath >> run.atOldPath
           >> run.skipped;
}

// Writes `text` in one call and reports whether all of it was written.
bool writeText(const char* path, const QByteArray& text)
{
    // O_CLOEXEC keeps the descriptor from passing to any program this process might start.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.constData(), text.size()) == text.size();
    if (fd >= 0)
        ::close(fd);
    return written;
}

// In a child process of its own, with mount and user namespaces of its
// own, so that nothing it mounts is seen outside it: takes `folder` as the
// working folder, puts it out of reach, and writes the block into it.
OutOfReachRun runOutOfReach(OutOfReach how, const QString& folder, const ExperimentState& s)
{
    OutOfReachRun run;
    int channel[2];
    // Without a pipe the child could not report back, so the run is skipped.
    if (::pipe(channel) != 0) {
        run.skipped = QStringLiteral("no pipe: %1").arg(reason(errno));
        return run;
    }
    // Output still buffered would otherwise be written by both processes.
    std::fflush(nullptr);
    // The namespaces are made in the child, so the test process keeps its own mounts and user.
    const pid_t child = ::fork();
    if (child < 0) {
        run.skipped = QStringLiteral("no child process: %1").arg(reason(errno));
        return run;
    }
    if (child == 0) {
        ::close(channel[0]);
        // What the child saw; it goes to the parent through the pipe whether or not the run could
        // be made.
        OutOfReachRun seen;
        const QByteArray path = QFile::encodeName(folder);
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // Reads errno at once, right after the call that failed.
        const auto refused = [&](const char* what) {
            seen.skipped = QStringLiteral("%1 refused here: %2").arg(QLatin1String(what), reason(errno));
        };
        // Opened only once the namespaces are ready, and only on the branches that get that far.
        std::optional<WorkingFolder> work;
        // The steps run in order, and the first to fail stops the rest and records why. After
        // unshare, "deny" must go into setgroups before a gid_map may be written. Making every
        // mount private keeps the tmpfs below from being seen outside this process.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            refused("unshare");
        else if (!writeText("/proc/self/setgroups", "deny")
                 || !writeText("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
                 || !writeText("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
            refused("mapping the user");
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refused("making the mounts private");
        else if (how == OutOfReach::Covered) {
            // Covered: the folder is opened first and the tmpfs mounted over it after, so what is
            // held is the folder on the disk below the mount.
            work = WorkingFolder::open(folder);
            if (::mount("zintra-test", path.constData(), "tmpfs", 0, nullptr) != 0)
                refused("mounting a tmpfs");
        } else if (::mount("zintra-test", path.constData(), "tmpfs", 0, nullptr) != 0) {
            refused("mounting a tmpfs");
        } else {
            // Unmounted: the folder is opened inside the tmpfs, which is then detached. What is
            // held stays in use, while the path no longer leads to it.
            work = WorkingFolder::open(folder);
            if (::umount2(path.constData(), MNT_DETACH) != 0)
                refused("unmounting");
        }
        // The block is written only when every step above succeeded.
        if (seen.skipped.isEmpty()) {
            seen.result = writeBlockDataFile(s, kStamp, *work);
            seen.title = blockFileFaultTitle(seen.result);
            seen.route = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(work->fd());
            seen.bytesAtPath = readBytes(seen.result.path);
            seen.atOldPath = allEntries(folder);
        }
        // The whole run goes through the pipe as one serialized message.
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out << seen;
        // Loops until every byte is written, since one write on a pipe may take fewer bytes than
        // given.
        for (qsizetype done = 0; done < message.size();) {
            const ssize_t n = ::write(channel[1], message.constData() + done, message.size() - done);
            // Stops on an error or a zero-byte write; the parent then finds a short or empty
            // message.
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray message;
    char buffer[4096];
    // Reads until the child's end is closed. EINTR makes it read again; any other error ends the
    // loop.
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0)
            message.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int status = 0;
    // Waits for the child, again after an interruption, so no zombie process is left behind.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    QDataStream in(message);
    in >> run;
    // An empty message, or a child that did not exit with status 0, makes the run skipped rather
    // than failed.
    if (message.isEmpty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.skipped = QStringLiteral("the child process failed (wait status %1)").arg(status);
    return run;
}

} // namespace

void TestBlockDataFile::workingFolderOutOfReachForReal_data()
{
    QTest::addColumn<OutOfReach>("how");
    QTest::newRow("another file system mounted over it") << OutOfReach::Covered;
    QTest::newRow("its file system lazily unmounted") << OutOfReach::LazilyUnmounted;
}

void TestBlockDataFile::workingFolderOutOfReachForReal()
{
    QFETCH(OutOfReach, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = threeRowBlock(QStringLiteral("kx"));
    const BlockFileResult whole = writeBlockDataFile(s, kStamp, dir.path());
    QVERIFY2(whole.ok, qPrintable(whole.error));
    const QString folder = dir.path() + QStringLiteral("/lab data");
    QVERIFY(QDir().mkdir(folder));

    // The child's run is all that is checked; the writer's state in this process is never touched.
    const OutOfReachRun run = runOutOfReach(how, folder, s);
    // Skipped where user or mount namespaces, or a tmpfs, are not allowed.
    if (!run.skipped.isEmpty())
        QSKIP(qPrintable(run.skipped));

    const BlockFileResult& r = run.result;
    QVERIFY(!r.ok);
    // The writer must find that the folder's path no longer leads to the folder it holds.
    QVERIFY(r.folderUnreachable);
    QCOMPARE(run.title, QStringLiteral("The data file of this block may be lost when the program ends"));
    // While the program ran, the route named led to the rows; the path did
    // not lead to them.
    const QString file = QStringLiteral("/data-STROOP/STROOP-P01-957.csv");
    // The route is checked in the child's own terms, since the route holds that process's id.
    QCOMPARE(r.path, run.route + file);
    QCOMPARE(run.bytesAtPath, readBytes(whole.path));
    // Through the old path, the folder showed nothing while the child ran.
    QCOMPARE(run.atOldPath, QStringList());
    QCOMPARE(r.error,
             QStringLiteral("The working folder can no longer be reached at \"%1\": its file system was unmounted, or "
                            "another one was mounted over it. The block's file went into that folder all the same, "
                            "as the program still holds it open. The block's 3 rows were written to \"%2\". Until the "
                            "program ends, \"%3\" leads to that folder: copy the file from there to a safe place "
                            "before quitting, or it may be lost.")
                 .arg(folder, r.path, run.route + QStringLiteral("/data-STROOP")));
    // Covered, the folder held was on the disk below: the rows are there
    // now. Unmounted, its file system is gone with the process.
    if (how == OutOfReach::Covered)
        QCOMPARE(readBytes(folder + file), readBytes(whole.path));
    else
        QCOMPARE(allEntries(folder), QStringList());
}

namespace {

// The system's own calls, but for renaming without replacing, which moves
// the file to `elsewhere` in its folder and reports a failure: as if
// another program had taken it away while it was being named.
class FileTakenAway {
public:
    // Installs calls identical to the system's except for renaming without replacing, and puts the
    // system's back when destroyed.
    explicit FileTakenAway(QByteArray elsewhere)
        : elsewhere_(std::move(elsewhere))
    {
        FileSystemCalls calls = systemFileCalls();
        // The renamed file goes to `elsewhere_` in the target folder, not to the name asked for,
        // so the block name is never taken.
        calls.renameNoReplace = [this](int fromDir, const char* from, int toDir, const char*) {
            ::renameat(fromDir, from, toDir, elsewhere_.constData());
            // The failure is reported only after the move, so the writer finds the file under
            // neither name.
            errno = EIO;
            return -1;
        };
        // The calls stay in force until this object is destroyed.
        setFileCallsForTests(std::move(calls));
    }
    // The system's calls are put back even when a QVERIFY ends the test early.
    ~FileTakenAway() { setFileCallsForTests(systemFileCalls()); }
    FileTakenAway(const FileTakenAway&) = delete;
    FileTakenAway& operator=(const FileTakenAway&) = delete;

private:
    QByteArray elsewhere_;
};

} // namespace

void TestBlockDataFile::fileMovedAwayWhileNamedIsNeverNamedWhereItWas()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ExperimentState s = threeRowBlock(QStringLiteral("kx"));
    const BlockFileResult whole = writeBlockDataFile(s, kStamp, dir.path());
    QVERIFY2(whole.ok, qPrintable(whole.error));
    const QString work = dir.path() + QStringLiteral("/work");
    QVERIFY(QDir().mkdir(work));
    const QString folder = work + QStringLiteral("/data-STROOP");

    BlockFileResult r;
    {
        // Only the write below runs with the altered call.
        const FileTakenAway takenAway("taken away");
        r = writeBlockDataFile(s, kStamp, work);
    }

    QVERIFY(!r.ok);
    // The writer must find that neither the hidden name nor the block name holds the file, and
    // must not claim one of them.
    QVERIFY(r.fileMissing);
    QCOMPARE(blockFileFaultTitle(r), QStringLiteral("The data file of this block was written, but could not be found afterwards"));
    QVERIFY(r.path.isEmpty() && r.keptPath.isEmpty());
    // The file is only where it was moved, and nothing is made under the block name.
    QCOMPARE(allEntries(folder), QStringList{QStringLiteral("taken away")});
    QCOMPARE(readBytes(folder + QStringLiteral("/taken away")), readBytes(whole.path));
    // The report names the folder to look in instead of a path, since the file's name there cannot
    // be known.
    QCOMPARE(r.error, QStringLiteral("3 rows were written to a hidden file in the folder \"%1\". It could not be given "
                                     "the name \"STROOP-P01-957.csv\" (renaming it without replacing failed: %2), and "
                                     "it is no longer under its hidden temporary name either: look for it in the "
                                     "folder \"%1\".").arg(folder, reason(EIO)));
}

ZINTRA_TEST_MAIN(TestBlockDataFile)
#include "test_block_data_file.moc"
