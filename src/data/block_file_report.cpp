/*
 * Turns what happened to one block's file into a report for the user and a title for it.
 * blockFileReport joins its sentences in a fixed order: an unreachable working folder, what the
 * file holds and where, a failed sync or close, its name (unnamedSentences when it was not
 * published), failed folder syncs, and how to save it. Every sentence is built only from the
 * BlockFileFacts passed in, with PublishedFile telling how naming ended. blockFileFaultTitle picks
 * one title from a BlockFileResult by the first condition that holds.
 */
#include "data/block_file_report.h"

#include "data/block_data_file.h"
#include "data/csv_text.h"
#include "toolkit/posix_calls.h"

#include <QStringList>

namespace {

using tk::systemReason;

// What the file holds, and where (`where` as the sentence names it).
QString contentsSentence(const BlockFileFacts& f, const QString& where)
{
    const QString rows = rowCount(f.rowsInBlock);
    // The failed row is the one after the last whole row: with 40 rows written, row 41.
    const QString failedRow = integerText(f.rowsWritten + 1);
    // Checked before the write error alone, so that a file whose cut back also failed is said to
    // possibly end with part of the failed row.
    if (f.writeError != 0 && f.truncateError != 0)
        return QStringLiteral("%1 of %2 were written to %3 before writing row %4 failed: %5. The file could "
                              "not be cut back to its last whole row (%6), so it may end with part of row %4.")
            .arg(integerText(f.rowsWritten), rows, where, failedRow, systemReason(f.writeError),
                 systemReason(f.truncateError));
    if (f.writeError != 0)
        return QStringLiteral("%1 of %2 were kept in %3; writing row %4 failed: %5.")
            .arg(integerText(f.rowsWritten), rows, where, failedRow, systemReason(f.writeError));
    // One row gives "was"; any other count, zero included, gives "were".
    const QString were = f.rowsInBlock == 1 ? QStringLiteral("was") : QStringLiteral("were");
    // Only a published file with no sync or close error opens with "The block's"; any other case
    // gives the plain count, and the sentences after it tell what went wrong.
    if (f.published.published() && f.syncError == 0 && f.closeError == 0)
        return QStringLiteral("The block's %1 %2 written to %3.").arg(rows, were, where);
    return QStringLiteral("%1 %2 written to %3.").arg(rows, were, where);
}

// Why a file left under its hidden name has no block name.
QStringList unnamedSentences(const BlockFileFacts& f)
{
    const PublishedFile& p = f.published;
    const QString left = QStringLiteral("so it was left under its hidden temporary name.");
    // A file that was not cut back was not offered for naming, so PublishedFile has nothing to
    // tell and this sentence stands alone.
    if (f.truncateError != 0)
        return {QStringLiteral("It was therefore not given its block name \"%1\" and was left under its hidden "
                               "temporary name.").arg(f.blockName)};
    QStringList sentences;
    if (!p.refusedName.isEmpty())
        sentences << QStringLiteral("The file system refuses the name \"%1\" (%2), so it was tried with \"_\" in "
                                    "place of the characters that such file systems forbid.")
                         .arg(p.refusedName, p.refusedNameReasons.join(QStringLiteral("; ")));
    // Every copy up to kMaxFileCopy was taken, so no single refused name is reported.
    if (p.allTaken) {
        sentences << QStringLiteral("It could not be given a block name: \"%1\" and all its copies up to _%2 are "
                                    "taken, %3").arg(p.firstName, integerText(kMaxFileCopy), left);
    } else {
        // Copies before the one tried last were taken: ending at copy 4, the range runs from
        // firstName to previousName (copy 3), both in the form of the name tried last, plain or
        // portable.
        if (p.copy == 2)
            sentences << QStringLiteral("The name \"%1\" is taken.").arg(p.firstName);
        else if (p.copy > 2)
            sentences << QStringLiteral("The names \"%1\" to \"%2\" are taken.").arg(p.firstName, p.previousName);
        const QString refusals = p.last.refusals.join(QStringLiteral("; "));
        if (p.last.outcome == NameAttempt::Lost)
            sentences << QStringLiteral("It could not be given the name \"%1\" (%2), and it is no longer under its "
                                        "hidden temporary name either: look for it in the folder \"%3\".")
                             .arg(p.name, refusals, f.folderPath);
        else if (p.copy == 1 && p.refusedName.isEmpty())
            sentences << QStringLiteral("It could not be given its block name \"%1\" (%2), %3").arg(p.name, refusals, left);
        else
            sentences << QStringLiteral("It could not be given the name \"%1\" (%2), %3").arg(p.name, refusals, left);
    }
    // A lost file has no hidden name left to rename, so the advice to keep it is given only when
    // the file is still under that name.
    if (p.last.outcome != NameAttempt::Lost)
        sentences << QStringLiteral("Do not delete it: it may be the only copy of this block. To keep it, rename it "
                                    "to a name ending in \".csv\"%1.")
                         .arg(f.suggestedName.isEmpty() ? QString()
                                                        : QStringLiteral(", such as \"%1\"").arg(f.suggestedName));
    if (p.last.placeholderLeft) {
        // The empty file was made under the name tried last, so p.name is its name.
        const QString placeholder = pathIn(f, p.name);
        sentences << (p.last.placeholderError != 0
                          ? QStringLiteral("The empty file \"%1\" that reserved that name could not be removed (%2); "
                                           "it holds none of the block's rows.")
                                .arg(placeholder, systemReason(p.last.placeholderError))
                          : QStringLiteral("The empty file \"%1\" that reserved that name was left as it is; it "
                                           "holds none of the block's rows.").arg(placeholder));
    }
    return sentences;
}

QString folderSyncClause(const QString& folder, const FolderSync& sync)
{
    // When the folder could not be opened to be synced, the error is that of the open, and the
    // reason says so.
    const QString reason = sync.notOpened
                               ? QStringLiteral("it could not be opened for reading: %1").arg(systemReason(sync.err))
                               : systemReason(sync.err);
    return QStringLiteral("the folder \"%1\" (%2)").arg(folder, reason);
}

} // namespace

QString pathIn(const BlockFileFacts& facts, const QString& name)
{
    // Joined with "/" to folderPath, which is already the form the report shows.
    return facts.folderPath + u'/' + name;
}

QString unreachableFolderSentence(const QString& lastKnownPath)
{
    return QStringLiteral("The working folder can no longer be reached at \"%1\": its file system was unmounted, "
                          "or another one was mounted over it.").arg(lastKnownPath);
}

QString blockFileReport(const BlockFileFacts& f)
{
    const PublishedFile& p = f.published;
    // Chooses how the file is named in the report: its block path when published, otherwise its
    // hidden temporary path.
    const bool published = p.published();
    // A file that no name of its own holds any more is not named.
    const QString where = published ? QStringLiteral("\"%1\"").arg(pathIn(f, p.name))
                          : p.last.outcome == NameAttempt::Lost
                              ? QStringLiteral("a hidden file in the folder \"%1\"").arg(f.folderPath)
                              : QStringLiteral("\"%1\"").arg(f.tempPath);
    QStringList report;

    // Comes first so that every path after it is read against a folder no path leads to.
    if (f.work.unreachable)
        report << unreachableFolderSentence(f.work.lastKnownPath)
               << QStringLiteral("The block's file went into that folder all the same, as the program still holds "
                                 "it open.");

    report << contentsSentence(f, where);

    // Whether it is safe on disk.
    if (f.syncError != 0 || f.closeError != 0) {
        // When both syncing and closing failed, both go into one sentence joined by ", and ".
        QStringList failed;
        if (f.syncError != 0)
            failed << QStringLiteral("syncing the file to disk failed: %1").arg(systemReason(f.syncError));
        if (f.closeError != 0)
            failed << QStringLiteral("closing the file failed: %1").arg(systemReason(f.closeError));
        report << QStringLiteral("But %1, so the file may be incomplete on disk: keep it, and check that it "
                                 "holds those rows.").arg(failed.join(QStringLiteral(", and ")));
    }

    // Its name.
    if (!published)
        report << unnamedSentences(f);
    else if (p.last.temporaryNameError != 0)
        report << QStringLiteral("Its hidden temporary name \"%1\", a second name of the same file, could not be "
                                 "removed: %2.").arg(f.tempPath, systemReason(p.last.temporaryNameError));

    // Whether its name is safe on disk.
    QStringList unsyncedFolders;
    // Each folder whose sync failed gets its own reason; the working folder is shown by shownPath,
    // which falls back to the last known path when root is empty.
    if (f.folderSync.err != 0)
        unsyncedFolders << folderSyncClause(f.folderPath, f.folderSync);
    if (f.workSync.err != 0)
        unsyncedFolders << folderSyncClause(f.work.shownPath(), f.workSync);
    if (!unsyncedFolders.isEmpty())
        report << QStringLiteral("Syncing %1 to disk failed, so a power cut may still lose the file's name.")
                      .arg(unsyncedFolders.join(QStringLiteral(" and ")));

    // How to save it.
    if (f.work.unreachable && p.last.outcome != NameAttempt::Lost)
        report << (f.work.routeKnown
                       ? QStringLiteral("Until the program ends, \"%1\" leads to that folder: copy the file from there "
                                        "to a safe place before quitting, or it may be lost.").arg(f.folderPath)
                       : QStringLiteral("No path leads to that folder now, so the file may be lost."));
    // Sentences are joined by single spaces into one paragraph.
    return report.join(u' ');
}

QString blockFileFaultTitle(const BlockFileResult& result)
{
    // The first condition that holds picks the title, so the order is a priority: no path at all,
    // an unreachable folder, a hidden name, possible incompleteness, a partial write, an unsynced
    // folder; otherwise the temporary name could not be removed.
    if (result.path.isEmpty() && result.keptPath.isEmpty())
        return result.fileMissing ? QStringLiteral("The data file of this block was written, but could not be found afterwards")
                                  : QStringLiteral("The data file of this block was not written");
    if (result.folderUnreachable)
        return QStringLiteral("The data file of this block may be lost when the program ends");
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
