#include "data/block_data_file.h"

#include "app/experiment_state.h"
#include "data/condition_summary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line of every data file.
const char kHeader[] =
    "DATE,TEST,SUBID,TRIAL,CONDITION,STIMWORD,STIMWORDCOLOR,LEFTWORD,LEFTWORDCOLOR,"
    "RIGHTWORD,RIGHTWORDCOLOR,RESPONSE,RESP_ACC,RESP_RT,SCORE_AT_TRIAL,FINAL_SCORE,"
    "FullyCongruentRTmean,FullyCongruentScore,FullyIncongruentRTmean,FullyIncongruentScore,"
    "StimCongruentRespIncongruentRTmean,StimCongruentRespIncongruentScore,"
    "StimIncongruentRespCongruentRTmean,StimIncongruentRespCongruentScore,CB\n";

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

// A newly created file whose descriptor is closed on every path. Each call
// returns 0 or the system's error number.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Fails with EEXIST when anything, even a dangling link, has the name.
    int create(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        do {
            fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd_ < 0 && errno == EINTR);
        return fd_ < 0 ? errno : 0;
    }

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

    int sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

    int close()
    {
        const int rc = ::close(std::exchange(fd_, -1));
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

// Makes the names in a folder durable. A file system that cannot sync a
// folder (EINVAL) is no fault.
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
    return QStringLiteral("The folder \"%1\" could not be synced to disk: %2.").arg(folder, systemReason(err));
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

struct CreatedFile {
    QString path; // empty when no file was created
    QString fault;
};

// Creates the block's file under the first free name.
CreatedFile createBlockFile(NewFile& file, const QString& folder, const TaskNames& names,
                            const ExperimentState& s, const QTime& time)
{
    for (int copy = 1; copy <= kMaxFileCopy; ++copy) {
        const QString path = folder + u'/' + blockFileName(names, s.is_prac, s.subid, time, copy);
        const int err = file.create(path);
        if (err == 0)
            return {path, {}};
        if (err != EEXIST)
            return {{}, QStringLiteral("The data file \"%1\" could not be created: %2.")
                            .arg(path, systemReason(err))};
    }
    const QString first = folder + u'/' + blockFileName(names, s.is_prac, s.subid, time);
    return {{}, QStringLiteral("The data file \"%1\" could not be created: that name and all its "
                               "copies up to _%2 are taken.").arg(first).arg(kMaxFileCopy)};
}

BlockFileResult failure(QString error)
{
    BlockFileResult result;
    result.error = std::move(error);
    return result;
}

// Writes the header line and the block's rows, counting the rows in
// `result`. Returns the fault, empty when every line was written.
QString writeLines(NewFile& file, const ExperimentState& s, const TaskNames& names,
                   const ConditionSummary& summary, const QDate& date, BlockFileResult& result)
{
    if (int err = file.writeAll(QByteArray(kHeader)))
        return QStringLiteral("Writing the data file \"%1\" failed in its header line: %2.")
            .arg(result.path, systemReason(err));
    const QString leading = leadingFields(s, names, date);
    const QString trailing = trailingFields(s, summary);
    for (std::int64_t j = 0; j < s.trial; ++j) {
        const QString line = leading + u',' + recordFields(s, j) + u',' + trailing + u'\n';
        if (int err = file.writeAll(line.toUtf8()))
            return QStringLiteral("Writing the data file \"%1\" stopped after %2 of %3 data lines "
                                  "(what was written is kept): %4.")
                .arg(result.path, integerText(result.rowsWritten), integerText(s.trial), systemReason(err));
        ++result.rowsWritten;
    }
    return {};
}

// Syncs the written file to disk and closes it; returns the fault.
QString finishFile(NewFile& file, const QString& path)
{
    if (int err = file.sync())
        return QStringLiteral("The data file \"%1\" could not be synced to disk: %2.").arg(path, systemReason(err));
    if (int err = file.close())
        return QStringLiteral("Closing the data file \"%1\" failed: %2.").arg(path, systemReason(err));
    return {};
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
    const std::optional<TaskNames> names = taskNames(s.test_type);
    if (!names)
        return failure(QStringLiteral("The block's data cannot be written: the task code \"%1\" is "
                                      "unknown.").arg(s.test_type));
    if (!timestamp.isValid())
        return failure(QStringLiteral("The block's data cannot be written: its time stamp is invalid."));
    if (QString fault = missingRecordsFault(s); !fault.isEmpty())
        return failure(fault);

    const ConditionSummary summary = conditionSummary(s);
    const QString parent = QDir(workingDirectory).absolutePath();
    const QString folder = parent + u'/' + names->folder;
    QString parentSyncFault;
    if (QString fault = folderFault(folder, parent, parentSyncFault); !fault.isEmpty())
        return failure(fault);

    NewFile file;
    const CreatedFile created = createBlockFile(file, folder, *names, s, timestamp.time());
    if (created.path.isEmpty())
        return failure(created.fault);

    BlockFileResult result;
    result.path = created.path;
    QString fault = writeLines(file, s, *names, summary, timestamp.date(), result);
    if (fault.isEmpty())
        fault = finishFile(file, result.path);
    if (fault.isEmpty())
        fault = folderSyncFault(folder);
    if (fault.isEmpty())
        fault = parentSyncFault;
    result.ok = fault.isEmpty();
    result.error = fault;
    return result;
}
