#include "data/block_data_file.h"

#include "app/experiment_state.h"
#include "data/condition_summary.h"
#include "data/file_system_calls.h"
#include "data/working_folder.h"
#include "toolkit/posix_calls.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tk::retried;
using tk::systemReason;

// The first line of every data file.
const char kHeader[] =
    "DATE,TEST,SUBID,TRIAL,CONDITION,STIMWORD,STIMWORDCOLOR,LEFTWORD,LEFTWORDCOLOR,"
    "RIGHTWORD,RIGHTWORDCOLOR,RESPONSE,RESP_ACC,RESP_RT,SCORE_AT_TRIAL,FINAL_SCORE,"
    "FullyCongruentRTmean,FullyCongruentScore,FullyIncongruentRTmean,FullyIncongruentScore,"
    "StimCongruentRespIncongruentRTmean,StimCongruentRespIncongruentScore,"
    "StimIncongruentRespCongruentRTmean,StimIncongruentRespCongruentScore,CB\n";

// ---- File name ----------------------------------------------------------

// Characters that would move the file elsewhere, or that a file manager
// would not show as they are: the path separators, the C0 and C1 control
// characters with DEL, the line and paragraph separators, and the
// bidirectional controls (which can reverse how the rest of the name is
// shown).
bool isUnsafeInFileName(char16_t c)
{
    return c == u'/' || c == u'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029
           || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

// Length of the character starting at `i`: 2 for a surrogate pair, else 1.
qsizetype characterLength(const QString& text, qsizetype i)
{
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return pair ? 2 : 1;
}

// The identifier as it may stand in a file name: unsafe characters become
// "_", and it ends before the first character that would take it past
// `maxBytes` bytes of UTF-8.
QString fileNameIdentifier(const QString& subid, qsizetype maxBytes)
{
    QString result;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < subid.size();) {
        const qsizetype length = characterLength(subid, i);
        QString character = subid.mid(i, length);
        if (length == 1 && isUnsafeInFileName(character[0].unicode()))
            character = QStringLiteral("_");
        const qsizetype characterBytes = character.toUtf8().size();
        if (bytes + characterBytes > maxBytes)
            break;
        result += character;
        bytes += characterBytes;
        i += length;
    }
    return result;
}

QString copyPart(int copy)
{
    return copy > 1 ? u'_' + QString::number(copy) : QString();
}

// ---- Contents -----------------------------------------------------------

// Empty when every record column holds the block's `trial` records.
QString missingRecordsFault(const ExperimentState& s)
{
    if (s.trial < 0)
        return QStringLiteral("The block's data cannot be written: its trial count %1 is negative.")
            .arg(s.trial);
    QString fault;
    s.forEachRecordColumn([&](const auto& column) {
        if (fault.isEmpty() && column.size() < s.trial)
            fault = QStringLiteral("The block's data cannot be written: the record column %1 holds "
                                   "%2 entries for %3 trials.")
                        .arg(QString::fromLatin1(column.name())).arg(column.size()).arg(s.trial);
    });
    return fault;
}

// DATE, TEST and SUBID: the same on every row of the block.
QString leadingFields(const ExperimentState& s, const TaskNames& names, const QDate& date)
{
    return QStringList{
        csvField(QLocale::system().toString(date, QLocale::ShortFormat)),
        csvField(names.task),
        csvField(s.subid),
    }.join(u',');
}

// FINAL_SCORE, the condition summary and CB: the same on every row.
QString trailingFields(const ExperimentState& s, const ConditionSummary& summary)
{
    QStringList fields{integerText(s.score)};
    for (const ConditionResult& c : summary.conditions) {
        fields << realText(c.rtMean);
        fields << integerText(c.score);
    }
    fields << integerText(s.cb);
    return fields.join(u',');
}

// TRIAL to SCORE_AT_TRIAL of record j.
QString recordFields(const ExperimentState& s, std::int64_t j)
{
    return QStringList{
        integerText(j + 1),
        csvField(s.data_condition[j]),
        csvField(s.data_displayedword[j]),
        csvField(s.data_displayedwordcolor[j]),
        csvField(s.data_firstword[j]),
        csvField(s.data_firstwordcolor[j]),
        csvField(s.data_secondword[j]),
        csvField(s.data_secondwordcolor[j]),
        csvField(s.data_response[j]),
        integerText(s.data_trial_acc[j]),
        realText(s.data_trial_rt[j]),
        integerText(s.data_trialScore[j]),
    }.join(u',');
}

// ---- Files and folders --------------------------------------------------

// Creates a file that did not exist in the folder `dirFd`: anything with
// the name, even a dangling link, gives EEXIST. Returns the descriptor,
// or -1 and errno.
int openNew(int dirFd, const QByteArray& name)
{
    return retried([&] {
        return fileCalls().openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
}

// A descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            fileCalls().close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Makes the names in a folder durable. A file system that cannot sync a
// folder (EINVAL) is no fault; a folder held only as a place to name
// things in is opened again for the sync. Returns 0 or the error number.
int syncFolder(int folderFd)
{
    if (fileCalls().fsync(folderFd) == 0)
        return 0;
    int err = errno;
    if (err == EBADF) {
        const Descriptor readable(openFolderAt(folderFd, "."));
        if (readable.get() < 0)
            return errno;
        err = fileCalls().fsync(readable.get()) == 0 ? 0 : errno;
    }
    return err == EINVAL ? 0 : err;
}

// The block's file while it is written: a hidden name in the task folder
// that no block file can have. The descriptor is closed on every path, and
// the name removed unless the file was published under its block name or
// is kept under this one. Each call returns 0 or the system's error number.
class TempFile {
public:
    explicit TempFile(int folderFd)
        : folderFd_(folderFd)
    {
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd_ >= 0)
            fileCalls().close(fd_);
        if (!name_.isEmpty())
            fileCalls().unlinkat(folderFd_, name_.constData());
    }

    // Made like the block files themselves (mode 0666 less the umask), so
    // that the published file has the same permissions.
    int create()
    {
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = ".zintra-";
            for (int i = 0; i < 6; ++i)
                name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
            name += ".tmp";
            fd_ = openNew(folderFd_, name);
            if (fd_ >= 0) {
                name_ = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int folder() const { return folderFd_; }
    const QByteArray& name() const { return name_; }

    int writeAll(const QByteArray& bytes)
    {
        const char* data = bytes.constData();
        std::size_t left = static_cast<std::size_t>(bytes.size());
        while (left > 0) {
            const ssize_t n = retried([&] { return fileCalls().write(fd_, data, left); });
            if (n < 0)
                return errno;
            if (n == 0)
                return EIO;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        return 0;
    }

    int truncate(off_t length)
    {
        return retried([&] { return fileCalls().ftruncate(fd_, length); }) == 0 ? 0 : errno;
    }

    int sync() { return retried([&] { return fileCalls().fsync(fd_); }) == 0 ? 0 : errno; }

    int close()
    {
        // Never retried: the descriptor is released whatever close says.
        return fileCalls().close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    }

    // The temporary name is no longer the file's to remove: it has been
    // given its block name, or it stays as it is.
    void release() { name_.clear(); }

    // Removes the file now. Returns 0 or the error number.
    int discard()
    {
        if (fd_ >= 0)
            fileCalls().close(std::exchange(fd_, -1));
        if (name_.isEmpty())
            return 0;
        const int rc = fileCalls().unlinkat(folderFd_, name_.constData());
        name_.clear();
        return rc == 0 ? 0 : errno;
    }

private:
    int folderFd_;
    QByteArray name_; // empty when there is no temporary name to remove
    int fd_ = -1;
};

// What one try to give the written file a block name gave.
struct NameAttempt {
    enum Outcome { Published, Taken, Refused } outcome = Refused;
    QStringList refusals;         // Refused: how each way failed
    int temporaryNameError = 0;   // Published: the temporary name, a second name of the file, could not be removed
    int placeholderError = 0;     // Refused: the empty file reserving the name could not be removed
};

// Gives the closed file `temp` the name `to` in its folder, never
// replacing anything that has that name, even a dangling link (Taken).
// Three ways are tried in turn, each on any error but EEXIST: none can
// replace a file.
NameAttempt publishAs(TempFile& temp, const QByteArray& to)
{
    const FileSystemCalls& sys = fileCalls();
    const int dir = temp.folder();
    const QByteArray from = temp.name();
    NameAttempt attempt;
    const auto taken = [&attempt] {
        attempt.outcome = NameAttempt::Taken;
        return attempt;
    };
    const auto published = [&attempt, &temp] {
        temp.release();
        attempt.outcome = NameAttempt::Published;
        return attempt;
    };

    // In one step that fails when the name is taken.
    if (sys.renameNoReplace(dir, from.constData(), dir, to.constData()) == 0)
        return published();
    int err = errno;
    if (err == EEXIST)
        return taken();
    attempt.refusals << QStringLiteral("renaming it without replacing failed: %1").arg(systemReason(err));

    // A second name, then the first one dropped.
    if (sys.linkat(dir, from.constData(), dir, to.constData()) == 0) {
        if (sys.unlinkat(dir, from.constData()) != 0)
            attempt.temporaryNameError = errno;
        return published();
    }
    err = errno;
    if (err == EEXIST)
        return taken();
    attempt.refusals << QStringLiteral("giving it a second name failed: %1").arg(systemReason(err));

    // The name reserved by an empty file of our own, which the file then
    // replaces.
    const int placeholder = openNew(dir, to);
    if (placeholder < 0) {
        err = errno;
        if (err == EEXIST)
            return taken();
        attempt.refusals << QStringLiteral("reserving the name with an empty file failed: %1").arg(systemReason(err));
        return attempt;
    }
    sys.close(placeholder);
    if (sys.renameat(dir, from.constData(), dir, to.constData()) == 0)
        return published();
    err = errno;
    attempt.refusals << QStringLiteral("renaming it over that empty file failed: %1").arg(systemReason(err));
    if (sys.unlinkat(dir, to.constData()) != 0)
        attempt.placeholderError = errno;
    return attempt;
}

struct PublishedFile {
    QString path;      // empty when the file was not published
    NameAttempt last;  // the try that ended publishing
    bool allTaken = false;
};

// Gives the written file the first free block file name.
PublishedFile publishBlockFile(TempFile& temp, const QString& folderPath, const TaskNames& names,
                               const ExperimentState& s, const QTime& time)
{
    PublishedFile result;
    for (int copy = 1; copy <= kMaxFileCopy; ++copy) {
        const QString name = blockFileName(names, s.is_prac, s.subid, time, copy);
        result.last = publishAs(temp, QFile::encodeName(name));
        if (result.last.outcome == NameAttempt::Published)
            result.path = folderPath + u'/' + name;
        if (result.last.outcome != NameAttempt::Taken)
            return result;
    }
    result.allTaken = true;
    return result;
}

struct TaskFolder {
    int fd = -1;
    bool made = false; // made now
    QString fault;
};

// Opens the task's folder in the working folder, making it when missing.
TaskFolder openTaskFolder(const WorkingFolder& work, const QString& folderName, const QString& folderPath)
{
    TaskFolder folder;
    const QByteArray name = QFile::encodeName(folderName);
    folder.fd = openFolderAt(work.fd(), name.constData());
    if (folder.fd >= 0)
        return folder;
    int err = errno;
    if (err == ENOENT) {
        if (fileCalls().mkdirat(work.fd(), name.constData(), 0777) == 0) {
            folder.made = true;
        } else if (errno == ENOENT) {
            folder.fault = QStringLiteral("The block's data cannot be written: %1.").arg(work.removedFault());
            return folder;
        } else if (const int mkdirErr = errno; mkdirErr != EEXIST) {
            folder.fault = QStringLiteral("The folder \"%1\" could not be created: %2.")
                               .arg(folderPath, systemReason(mkdirErr));
            return folder;
        }
        folder.fd = openFolderAt(work.fd(), name.constData());
        if (folder.fd >= 0)
            return folder;
        err = errno;
    }
    folder.fault = err == ENOTDIR
                       ? QStringLiteral("The folder \"%1\" cannot be used: something that is not a folder "
                                        "already has that name.").arg(folderPath)
                       : QStringLiteral("The folder \"%1\" cannot be used: %2.").arg(folderPath, systemReason(err));
    return folder;
}

struct WrittenLines {
    bool header = false;    // the header line was written whole
    std::int64_t rows = 0;  // data lines written whole after it
    off_t wholeBytes = 0;   // bytes up to the end of the last whole line
    int err = 0;            // the system's error number of the failed write; 0 when none failed
};

// Writes the header line and the block's rows, until one fails.
WrittenLines writeLines(TempFile& file, const ExperimentState& s, const TaskNames& names,
                        const ConditionSummary& summary, const QDate& date)
{
    WrittenLines written;
    const QByteArray header(kHeader);
    written.err = file.writeAll(header);
    if (written.err != 0)
        return written;
    written.header = true;
    written.wholeBytes = header.size();
    const QString leading = leadingFields(s, names, date);
    const QString trailing = trailingFields(s, summary);
    for (std::int64_t j = 0; j < s.trial; ++j) {
        const QByteArray line = (leading + u',' + recordFields(s, j) + u',' + trailing + u'\n').toUtf8();
        written.err = file.writeAll(line);
        if (written.err != 0)
            return written;
        ++written.rows;
        written.wholeBytes += line.size();
    }
    return written;
}

QString rowCount(std::int64_t rows)
{
    return integerText(rows) + (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

} // namespace

QString integerText(std::int64_t value)
{
    return QString::number(static_cast<qlonglong>(value));
}

QString realText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("NaN");
    // The longest fixed form of any double (a tiny negative one with 17
    // digits) takes 327 characters.
    char text[400];
    const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed);
    if (ec != std::errc())
        return QStringLiteral("NaN");
    return QString::fromLatin1(text, end - text);
}

QString csvField(const QString& text)
{
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\r')
                        || text.contains(u'\n');
    if (!quoted)
        return text;
    QString inner = text;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

std::optional<TaskNames> taskNames(const QString& testType)
{
    if (testType == taskcode::stroop)
        return TaskNames{QStringLiteral("STROOP-"), QStringLiteral("data-STROOP"), QStringLiteral("STROOP")};
    if (testType == taskcode::simon)
        return TaskNames{QStringLiteral("SIMON-"), QStringLiteral("data-SIMON"), QStringLiteral("SIMON")};
    if (testType == taskcode::flanker)
        return TaskNames{QStringLiteral("FLANKER-"), QStringLiteral("data-FLANKER"), QStringLiteral("FLANKER")};
    return std::nullopt;
}

QString blockFileName(const TaskNames& names, bool isPractice, const QString& subid,
                      const QTime& time, int copy)
{
    const QString head = (isPractice ? QStringLiteral("PRACTICE-") : QString()) + names.filePart;
    const QString tail = u'-' + QString::number(time.hour()) + QString::number(time.minute())
                         + QString::number(time.second());
    const QString extension = QStringLiteral(".csv");
    // The identifier gets what is left once the rest of the name and the
    // longest copy number have their room.
    const qsizetype fixedBytes = (head + tail + copyPart(kMaxFileCopy) + extension).toUtf8().size();
    const QString identifier = fileNameIdentifier(subid, qMax<qsizetype>(0, kMaxFileNameBytes - fixedBytes));
    return head + identifier + tail + copyPart(copy) + extension;
}

BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const WorkingFolder& work)
{
    BlockFileResult result;
    result.rowsInBlock = s.trial;
    const auto failure = [&result](QString error) {
        result.error = std::move(error);
        return result;
    };

    const std::optional<TaskNames> names = taskNames(s.test_type);
    if (!names)
        return failure(QStringLiteral("The block's data cannot be written: the task code \"%1\" is "
                                      "unknown.").arg(s.test_type));
    if (!timestamp.isValid())
        return failure(QStringLiteral("The block's data cannot be written: its time stamp is invalid."));
    if (QString fault = missingRecordsFault(s); !fault.isEmpty())
        return failure(fault);
    if (!work.isOpen())
        return failure(QStringLiteral("The block's data cannot be written: %1.").arg(work.fault()));
    if (work.removed())
        return failure(QStringLiteral("The block's data cannot be written: %1.").arg(work.removedFault()));

    const ConditionSummary summary = conditionSummary(s);
    // Where the folder is now, which is where the file goes even when the
    // folder has been renamed or moved during the run.
    const QString folderPath = work.path() + u'/' + names->folder;
    const TaskFolder taskFolder = openTaskFolder(work, names->folder, folderPath);
    if (!taskFolder.fault.isEmpty())
        return failure(taskFolder.fault);
    const Descriptor folder(taskFolder.fd);
    const QString firstName = blockFileName(*names, s.is_prac, s.subid, timestamp.time());
    const QString firstPath = folderPath + u'/' + firstName;

    TempFile temp(folder.get());
    if (int err = temp.create())
        return failure(QStringLiteral("The data file \"%1\" was not written: no file could be created in "
                                      "its folder: %2.").arg(firstPath, systemReason(err)));
    const QString tempPath = folderPath + u'/' + QFile::decodeName(temp.name());
    const WrittenLines written = writeLines(temp, s, *names, summary, timestamp.date());
    if (written.err != 0 && written.rows == 0) {
        // Nothing of the block's rows to keep.
        QString error = written.header
                            ? QStringLiteral("The data file \"%1\" was not written: writing its first row (of %2) "
                                             "failed: %3.").arg(firstPath, integerText(s.trial), systemReason(written.err))
                            : QStringLiteral("The data file \"%1\" was not written: writing its header line "
                                             "failed: %2.").arg(firstPath, systemReason(written.err));
        if (int err = temp.discard())
            error += QStringLiteral(" The hidden file \"%1\" it was begun in, which holds none of its rows, could "
                                    "not be removed: %2.").arg(tempPath, systemReason(err));
        return failure(error);
    }

    // A cut line would read as a short row: the file ends with the last
    // whole one. Should that fail, the file is not published, but kept.
    const int truncateError = written.err != 0 ? temp.truncate(written.wholeBytes) : 0;
    const int syncError = temp.sync();
    const int closeError = temp.close();
    PublishedFile published;
    if (truncateError == 0)
        published = publishBlockFile(temp, folderPath, *names, s, timestamp.time());
    if (published.path.isEmpty())
        temp.release(); // the rows stay under the hidden name
    // Whatever name the file now has, make it durable.
    const int folderSyncError = syncFolder(folder.get());
    const int workSyncError = taskFolder.made ? syncFolder(work.fd()) : 0;

    result.rowsWritten = written.rows;
    result.path = published.path;
    if (published.path.isEmpty())
        result.keptPath = tempPath;
    const QString& where = published.path.isEmpty() ? tempPath : published.path;
    QStringList report;

    // What the file holds.
    if (written.err != 0 && truncateError != 0)
        report << QStringLiteral("%1 of %2 were written to \"%3\" before writing row %4 failed: %5. The file could "
                                 "not be cut back to its last whole row (%6), so it may end with part of row %4.")
                      .arg(integerText(written.rows), rowCount(s.trial), where, integerText(written.rows + 1),
                           systemReason(written.err), systemReason(truncateError));
    else if (written.err != 0)
        report << QStringLiteral("%1 of %2 were kept in \"%3\"; writing row %4 failed: %5.")
                      .arg(integerText(written.rows), rowCount(s.trial), where, integerText(written.rows + 1),
                           systemReason(written.err));
    else if (!published.path.isEmpty() && syncError == 0 && closeError == 0)
        report << QStringLiteral("The block's %1 were written to \"%2\".").arg(rowCount(s.trial), where);
    else
        report << QStringLiteral("%1 were written to \"%2\".").arg(rowCount(s.trial), where);

    // Whether it is safe on disk.
    if (syncError != 0 || closeError != 0) {
        result.mayBeIncomplete = true;
        QStringList failed;
        if (syncError != 0)
            failed << QStringLiteral("syncing the file to disk failed: %1").arg(systemReason(syncError));
        if (closeError != 0)
            failed << QStringLiteral("closing the file failed: %1").arg(systemReason(closeError));
        report << QStringLiteral("But %1, so the file may be incomplete on disk: keep it, and check that it "
                                 "holds those rows.").arg(failed.join(QStringLiteral(", and ")));
    }

    // Its name.
    if (published.path.isEmpty()) {
        if (truncateError != 0)
            report << QStringLiteral("It was therefore not given its block name \"%1\" and was left under its "
                                     "hidden temporary name.").arg(firstName);
        else if (published.allTaken)
            report << QStringLiteral("It could not be given a block name: \"%1\" and all its copies up to _%2 "
                                     "are taken, so it was left under its hidden temporary name.")
                          .arg(firstName, integerText(kMaxFileCopy));
        else
            report << QStringLiteral("It could not be given its block name \"%1\" (%2), so it was left under "
                                     "its hidden temporary name.")
                          .arg(firstName, published.last.refusals.join(QStringLiteral("; ")));
        report << QStringLiteral("Do not delete it: it may be the only copy of this block. To keep it, rename it "
                                 "to a name ending in \".csv\"%1.")
                      .arg(published.allTaken || truncateError != 0
                               ? QString()
                               : QStringLiteral(", such as \"%1\"").arg(firstName));
        if (published.last.placeholderError != 0)
            report << QStringLiteral("The empty file \"%1\" that reserved that name could not be removed (%2); it "
                                     "holds none of the block's rows.")
                          .arg(firstPath, systemReason(published.last.placeholderError));
    } else if (published.last.temporaryNameError != 0) {
        result.temporaryNameLeft = true;
        report << QStringLiteral("Its hidden temporary name \"%1\", a second name of the same file, could not be "
                                 "removed: %2.").arg(tempPath, systemReason(published.last.temporaryNameError));
    }

    // Whether its name is safe on disk.
    QStringList unsyncedFolders;
    if (folderSyncError != 0)
        unsyncedFolders << QStringLiteral("the folder \"%1\" (%2)").arg(folderPath, systemReason(folderSyncError));
    if (workSyncError != 0)
        unsyncedFolders << QStringLiteral("the folder \"%1\" (%2)").arg(work.path(), systemReason(workSyncError));
    if (!unsyncedFolders.isEmpty()) {
        result.folderUnsynced = true;
        report << QStringLiteral("Syncing %1 to disk failed, so a power cut may still lose the file's name.")
                      .arg(unsyncedFolders.join(QStringLiteral(" and ")));
    }

    result.ok = written.err == 0 && !published.path.isEmpty() && !result.mayBeIncomplete
                && !result.temporaryNameLeft && !result.folderUnsynced;
    if (!result.ok)
        result.error = report.join(u' ');
    return result;
}

BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const QString& workingDirectory)
{
    return writeBlockDataFile(s, timestamp, WorkingFolder::open(workingDirectory));
}

QString blockFileFaultTitle(const BlockFileResult& result)
{
    if (result.path.isEmpty() && result.keptPath.isEmpty())
        return QStringLiteral("The data file of this block was not written");
    if (result.path.isEmpty())
        return QStringLiteral("The data file of this block was left under a hidden temporary name");
    if (result.mayBeIncomplete)
        return QStringLiteral("The data file of this block may be incomplete on disk");
    if (result.rowsWritten < result.rowsInBlock)
        return QStringLiteral("The data file of this block was written only in part");
    if (result.folderUnsynced)
        return QStringLiteral("The data file of this block was written, but its folder could not be synced to disk");
    return QStringLiteral("The data file of this block was written, but its temporary name could not be removed");
}
