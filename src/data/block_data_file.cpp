#include "data/block_data_file.h"

#include "app/experiment_state.h"
#include "data/condition_summary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The first line of every data file.
const char kHeader[] =
    "DATE,TEST,SUBID,TRIAL,CONDITION,STIMWORD,STIMWORDCOLOR,LEFTWORD,LEFTWORDCOLOR,"
    "RIGHTWORD,RIGHTWORDCOLOR,RESPONSE,RESP_ACC,RESP_RT,SCORE_AT_TRIAL,FINAL_SCORE,"
    "FullyCongruentRTmean,FullyCongruentScore,FullyIncongruentRTmean,FullyIncongruentScore,"
    "StimCongruentRespIncongruentRTmean,StimCongruentRespIncongruentScore,"
    "StimIncongruentRespCongruentRTmean,StimIncongruentRespCongruentScore,CB\n";

// renameat2's flag: fail with EEXIST rather than replace.
constexpr unsigned kRenameNoReplace = 1;

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// ---- File name ----------------------------------------------------------

bool isUnsafeInFileName(char16_t c)
{
    return c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F;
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

// Set by setPublishLimitsForTests.
bool g_noRenameNoReplace = false;
bool g_noHardLinks = false;

bool isOneOf(int err, std::initializer_list<int> errors)
{
    return std::find(errors.begin(), errors.end(), err) != errors.end();
}

// Creates a file that did not exist: anything with the name, even a
// dangling link, gives EEXIST. Returns the descriptor, or -1 and errno.
int openNew(const QByteArray& name)
{
    int fd;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The block's file while it is written: a hidden name in the task folder
// that no block file can have. The descriptor is closed and the name
// removed on every path, unless the file was published under its block
// name. Each call returns 0 or the system's error number.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.isEmpty())
            ::unlink(name_.constData());
    }

    // Made like the block files themselves (mode 0666 less the umask), so
    // that the published file has the same permissions.
    int create(const QString& folder)
    {
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QString path = folder + QStringLiteral("/.zintra-");
            for (int i = 0; i < 6; ++i)
                path += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
            path += QStringLiteral(".tmp");
            const QByteArray name = QFile::encodeName(path);
            fd_ = openNew(name);
            if (fd_ >= 0) {
                name_ = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    const QByteArray& name() const { return name_; }

    int writeAll(const QByteArray& bytes)
    {
        const char* data = bytes.constData();
        std::size_t left = static_cast<std::size_t>(bytes.size());
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, left);
            if (n < 0 && errno == EINTR)
                continue;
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
        int rc;
        do {
            rc = ::ftruncate(fd_, length);
        } while (rc != 0 && errno == EINTR);
        return rc == 0 ? 0 : errno;
    }

    int sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

    int close()
    {
        const int rc = ::close(std::exchange(fd_, -1));
        return rc == 0 ? 0 : errno;
    }

    // The temporary name no longer exists: the file has its block name.
    void published() { name_.clear(); }

private:
    QByteArray name_; // empty when there is no temporary name to remove
    int fd_ = -1;
};

int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (g_noRenameNoReplace)
        return EINVAL;
#ifdef SYS_renameat2
    const long rc = ::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                              kRenameNoReplace);
    return rc == 0 ? 0 : errno;
#else
    return ENOSYS;
#endif
}

int hardLink(const QByteArray& from, const QByteArray& to)
{
    if (g_noHardLinks)
        return EPERM;
    return ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Gives the closed file `temp` the name `to`, unless anything, even a
// dangling link, has that name (EEXIST). Returns 0 or the system's error
// number; on success the temporary name is gone.
int publishAs(TempFile& temp, const QByteArray& to)
{
    const QByteArray& from = temp.name();
    // In one step that fails when the name is taken.
    int err = renameNoReplace(from, to);
    if (!isOneOf(err, {EINVAL, ENOSYS, EOPNOTSUPP})) {
        if (err == 0)
            temp.published();
        return err;
    }
    // The file system cannot do that: a second name, then the first one dropped.
    err = hardLink(from, to);
    if (err == 0) {
        ::unlink(from.constData());
        temp.published();
        return 0;
    }
    if (!isOneOf(err, {EPERM, EOPNOTSUPP, ENOSYS}))
        return err;
    // No hard links either: the name is reserved by an empty file of our
    // own, which the file then replaces.
    const int placeholder = openNew(to);
    if (placeholder < 0)
        return errno;
    ::close(placeholder);
    if (::rename(from.constData(), to.constData()) != 0) {
        err = errno;
        ::unlink(to.constData());
        return err;
    }
    temp.published();
    return 0;
}

// Makes the names in a folder durable. A file system that cannot sync a
// folder (EINVAL) is no fault. Returns the fault, empty when none.
QString folderSyncFault(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0 && errno != EINVAL)
            err = errno;
        ::close(fd);
    }
    if (err == 0)
        return {};
    return QStringLiteral("the folder \"%1\" could not be synced to disk: %2").arg(folder, systemReason(err));
}

// Empty when the working directory is an existing folder given by an
// absolute path.
QString workingDirectoryFault(const QString& workingDirectory)
{
    if (workingDirectory.isEmpty())
        return QStringLiteral("The block's data cannot be written: the working folder could not be "
                              "determined.");
    if (!QDir::isAbsolutePath(workingDirectory))
        return QStringLiteral("The block's data cannot be written: the working folder \"%1\" is not an "
                              "absolute path.").arg(workingDirectory);
    struct stat info;
    if (::stat(QFile::encodeName(workingDirectory).constData(), &info) != 0) {
        const int err = errno;
        return QStringLiteral("The block's data cannot be written: the working folder \"%1\" cannot be "
                              "used: %2.").arg(workingDirectory, systemReason(err));
    }
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("The block's data cannot be written: the working folder \"%1\" is not a "
                              "folder.").arg(workingDirectory);
    return {};
}

// Empty when `folder` is a directory, made now in `parent` when missing.
// `syncFault` receives a failure to make the new folder durable, which
// does not stop the block from being written.
QString folderFault(const QString& folder, const QString& parent, QString& syncFault)
{
    if (QFileInfo(folder).isDir())
        return {};
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0) {
        syncFault = folderSyncFault(parent);
        return {};
    }
    const int err = errno;
    if (err != EEXIST)
        return QStringLiteral("The folder \"%1\" could not be created: %2.").arg(folder, systemReason(err));
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The folder \"%1\" cannot be used: something that is not a folder "
                              "already has that name.").arg(folder);
    return {};
}

struct PublishedFile {
    QString path; // empty when the file was not published
    QString fault;
};

// Gives the written file the first free block file name.
PublishedFile publishBlockFile(TempFile& temp, const QString& folder, const TaskNames& names,
                               const ExperimentState& s, const QTime& time)
{
    for (int copy = 1; copy <= kMaxFileCopy; ++copy) {
        const QString path = folder + u'/' + blockFileName(names, s.is_prac, s.subid, time, copy);
        const int err = publishAs(temp, QFile::encodeName(path));
        if (err == 0)
            return {path, {}};
        if (err != EEXIST)
            return {{}, QStringLiteral("The data file \"%1\" could not be created: %2.")
                            .arg(path, systemReason(err))};
    }
    const QString first = folder + u'/' + blockFileName(names, s.is_prac, s.subid, time);
    return {{}, QStringLiteral("The data file \"%1\" could not be created: that name and all its "
                               "copies up to _%2 are taken.").arg(first, integerText(kMaxFileCopy))};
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
                                   const QString& workingDirectory)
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
    if (QString fault = workingDirectoryFault(workingDirectory); !fault.isEmpty())
        return failure(fault);

    const ConditionSummary summary = conditionSummary(s);
    const QString parent = QDir(workingDirectory).absolutePath();
    const QString folder = parent + u'/' + names->folder;
    QString parentSyncFault;
    if (QString fault = folderFault(folder, parent, parentSyncFault); !fault.isEmpty())
        return failure(fault);
    const QString firstPath = folder + u'/' + blockFileName(*names, s.is_prac, s.subid, timestamp.time());

    TempFile temp;
    if (int err = temp.create(folder))
        return failure(QStringLiteral("The data file \"%1\" was not written: no file could be created in "
                                      "its folder: %2.").arg(firstPath, systemReason(err)));
    const WrittenLines written = writeLines(temp, s, *names, summary, timestamp.date());
    if (written.err != 0 && !written.header)
        return failure(QStringLiteral("The data file \"%1\" was not written: writing its header line "
                                      "failed: %2.").arg(firstPath, systemReason(written.err)));
    if (written.err != 0 && written.rows == 0)
        return failure(QStringLiteral("The data file \"%1\" was not written: writing its first row (of %2) "
                                      "failed: %3.")
                           .arg(firstPath, integerText(s.trial), systemReason(written.err)));
    // A cut line would read as a short row: the file ends with the last whole one.
    if (written.err != 0) {
        if (int err = temp.truncate(written.wholeBytes))
            return failure(QStringLiteral("The data file \"%1\" was not written: writing row %2 failed "
                                          "(%3), and the rows before it could not be kept: %4.")
                               .arg(firstPath, integerText(written.rows + 1), systemReason(written.err),
                                    systemReason(err)));
    }

    // Faults that leave every kept row in the file but the file not safe on disk.
    QStringList unsafe;
    if (int err = temp.sync())
        unsafe << QStringLiteral("the file could not be synced to disk: %1").arg(systemReason(err));
    if (int err = temp.close())
        unsafe << QStringLiteral("closing the file failed: %1").arg(systemReason(err));

    const PublishedFile published = publishBlockFile(temp, folder, *names, s, timestamp.time());
    if (published.path.isEmpty())
        return failure(published.fault);
    result.path = published.path;
    result.rowsWritten = written.rows;
    if (QString fault = folderSyncFault(folder); !fault.isEmpty())
        unsafe << fault;
    if (!parentSyncFault.isEmpty())
        unsafe << parentSyncFault;

    if (written.err != 0) {
        result.error = QStringLiteral("%1 of %2 were kept in \"%3\"; writing row %4 failed: %5.")
                           .arg(integerText(written.rows), rowCount(s.trial), result.path,
                                integerText(written.rows + 1), systemReason(written.err));
        if (!unsafe.isEmpty())
            result.error += QStringLiteral(" Besides, %1.").arg(unsafe.join(QStringLiteral("; ")));
    } else if (!unsafe.isEmpty()) {
        result.error = QStringLiteral("The whole block (%1) was written to \"%2\", but %3.")
                           .arg(rowCount(s.trial), result.path, unsafe.join(QStringLiteral("; ")));
    }
    result.ok = result.error.isEmpty();
    return result;
}

QString blockFileFaultTitle(const BlockFileResult& result)
{
    if (result.path.isEmpty())
        return QStringLiteral("The data file of this block was not written");
    if (result.rowsWritten < result.rowsInBlock)
        return QStringLiteral("The data file of this block was written only in part");
    return QStringLiteral("The data file of this block was written whole but could not be synced to disk");
}

void setPublishLimitsForTests(bool noRenameNoReplace, bool noHardLinks)
{
    g_noRenameNoReplace = noRenameNoReplace;
    g_noHardLinks = noHardLinks;
}
