#include "data/block_data_file.h"

#include "app/experiment_state.h"
#include "data/block_file_publishing.h"
#include "data/block_file_report.h"
#include "data/working_folder.h"
#include "toolkit/posix_calls.h"

#include <QDateTime>
#include <QFile>

#include <optional>
#include <utility>

namespace {

using tk::systemReason;

struct WrittenLines {
    bool header = false;    // the header line was written whole
    std::int64_t rows = 0;  // data lines written whole after it
    off_t wholeBytes = 0;   // bytes up to the end of the last whole line
    int err = 0;            // the system's error number of the failed write; 0 when none failed
};

// Writes the header line and the block's rows, until one fails.
WrittenLines writeLines(TempFile& file, const ExperimentState& s, const BlockLines& lines)
{
    WrittenLines written;
    const QByteArray header = BlockLines::header();
    written.err = file.writeAll(header);
    if (written.err != 0)
        return written;
    written.header = true;
    written.wholeBytes = header.size();
    for (std::int64_t j = 0; j < s.trial; ++j) {
        const QByteArray line = lines.row(j);
        written.err = file.writeAll(line);
        if (written.err != 0)
            return written;
        ++written.rows;
        written.wholeBytes += line.size();
    }
    return written;
}

// `routeOutlivesCall`: the folder stays held after the call, so that a
// route through this process's descriptor of it goes on leading there.
WorkPlace placeOf(const WorkingFolder& work, bool routeOutlivesCall)
{
    WorkPlace place;
    place.root = work.path();
    if (!place.root.isEmpty())
        return place;
    place.unreachable = true;
    place.lastKnownPath = work.lastKnownPath();
    if (routeOutlivesCall)
        place.root = work.descriptorRoute();
    place.routeKnown = !place.root.isEmpty();
    return place;
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// What the written file is to be named after.
struct BlockNaming {
    const TaskNames& names;
    bool isPractice;
    const QString& subid;
    QTime time;
};

// Settles a file that holds some of the block's rows: cuts it back to its
// last whole line when a write failed, makes it durable, gives it its
// block name (unless it could not be cut back), and makes whatever name it
// now has durable. Fills in what happened.
void settleFile(TempFile& temp, const WrittenLines& written, const BlockNaming& naming,
                const TaskFolder& taskFolder, const WorkingFolder& work, BlockFileFacts& facts)
{
    facts.rowsWritten = written.rows;
    facts.writeError = written.err;
    // A cut line would read as a short row: the file ends with the last
    // whole one. Should that fail, the file is not published, but kept.
    facts.truncateError = written.err != 0 ? temp.truncate(written.wholeBytes) : 0;
    // On disk before it has a block name.
    facts.syncError = temp.sync();
    facts.closeError = temp.close();
    // Not cut back, it is not named (and counts as not published).
    if (facts.truncateError == 0)
        facts.published = publishBlockFile(temp, naming.names, naming.isPractice, naming.subid, naming.time);
    const bool published = facts.published.published();
    if (!published)
        temp.release(); // the rows stay under the hidden name
    const int folder = taskFolder.fd.get();
    facts.folderSync = syncFolder(folder);
    if (taskFolder.made)
        facts.workSync = syncFolder(work.fd());

    // The name to suggest for a file left under its hidden name: the one
    // tried last, while nothing has it and the file system takes it.
    const PublishedFile& p = facts.published;
    if (facts.truncateError == 0 && p.last.outcome == NameAttempt::Refused && !p.last.invalidName
        && nameIsFree(folder, QFile::encodeName(p.name)))
        facts.suggestedName = p.name;
}

BlockFileResult resultOf(const BlockFileFacts& facts)
{
    BlockFileResult result;
    const PublishedFile& p = facts.published;
    const bool published = p.published();
    result.rowsInBlock = facts.rowsInBlock;
    result.rowsWritten = facts.rowsWritten;
    if (published)
        result.path = pathIn(facts, p.name);
    else if (p.last.outcome == NameAttempt::Lost)
        result.fileMissing = true;
    else
        result.keptPath = facts.tempPath;
    result.mayBeIncomplete = facts.syncError != 0 || facts.closeError != 0;
    result.temporaryNameLeft = published && p.last.temporaryNameError != 0;
    result.folderUnsynced = facts.folderSync.err != 0 || facts.workSync.err != 0;
    result.folderUnreachable = facts.work.unreachable;
    result.ok = facts.writeError == 0 && published && !result.mayBeIncomplete && !result.temporaryNameLeft
                && !result.folderUnsynced && !result.folderUnreachable;
    if (!result.ok)
        result.error = blockFileReport(facts);
    return result;
}

BlockFileResult writeBlockFile(const ExperimentState& s, const QDateTime& timestamp, const WorkingFolder& work,
                               bool routeOutlivesCall)
{
    BlockFileResult result;
    result.rowsInBlock = s.trial;
    QString opening; // the sentence every fault report starts with, if any
    const auto failure = [&](const QString& error) {
        result.error = opening.isEmpty() ? error : opening + u' ' + error;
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

    const BlockLines lines(s, names->task, timestamp.date());
    // Where the folder is now, which is where the file goes even when the
    // folder has been renamed or moved during the run, or can no longer be
    // reached by any path.
    const WorkPlace place = placeOf(work, routeOutlivesCall);
    result.folderUnreachable = place.unreachable;
    if (place.unreachable)
        opening = unreachableFolderSentence(place.lastKnownPath);
    const QString folderPath = joinPath(place.root, names->folder);
    const TaskFolder taskFolder = openTaskFolder(work, names->folder, folderPath);
    if (!taskFolder.fault.isEmpty())
        return failure(taskFolder.fault);
    const QString blockName = blockFileName(*names, s.is_prac, s.subid, timestamp.time());
    const QString blockPath = folderPath + u'/' + blockName;

    TempFile temp(taskFolder.fd.get());
    if (int err = temp.create())
        return failure(QStringLiteral("The data file \"%1\" was not written: no file could be created in "
                                      "its folder: %2.").arg(blockPath, systemReason(err)));
    const QString tempPath = folderPath + u'/' + QFile::decodeName(temp.name());
    const WrittenLines written = writeLines(temp, s, lines);
    if (written.err != 0 && written.rows == 0) {
        // Nothing of the block's rows to keep.
        QString error = written.header
                            ? QStringLiteral("The data file \"%1\" was not written: writing its first row (of %2) "
                                             "failed: %3.").arg(blockPath, integerText(s.trial), systemReason(written.err))
                            : QStringLiteral("The data file \"%1\" was not written: writing its header line "
                                             "failed: %2.").arg(blockPath, systemReason(written.err));
        if (int err = temp.discard())
            error += QStringLiteral(" The hidden file \"%1\" it was begun in, which holds none of its rows, could "
                                    "not be removed: %2.").arg(tempPath, systemReason(err));
        return failure(error);
    }

    BlockFileFacts facts;
    facts.rowsInBlock = s.trial;
    facts.blockName = blockName;
    facts.folderPath = folderPath;
    facts.work = place;
    facts.tempPath = tempPath;
    settleFile(temp, written, BlockNaming{*names, s.is_prac, s.subid, timestamp.time()}, taskFolder, work, facts);
    return resultOf(facts);
}

} // namespace

BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const WorkingFolder& work)
{
    return writeBlockFile(s, timestamp, work, true);
}

BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const QString& workingDirectory)
{
    // The folder is let go on return: no route through its descriptor
    // would lead anywhere afterwards.
    return writeBlockFile(s, timestamp, WorkingFolder::open(workingDirectory), false);
}
