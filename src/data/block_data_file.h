#pragma once

#include "data/block_file_name.h"
#include "data/csv_text.h"

#include <QString>

#include <cstdint>

class QDateTime;
struct ExperimentState;
class WorkingFolder;

struct BlockFileResult {
    bool ok = false;
    // The published file: a path that leads to it now; empty when none was
    // published. When no path leads to the working folder any more
    // (folderUnreachable), a path through /proc that leads to it while the
    // program runs, else its path inside the working folder.
    QString path;
    QString keptPath;             // when none was published: the hidden file the rows were left in, if any (named as `path` is)
    QString error;                // what failed, naming the file or folder, and why
    std::int64_t rowsWritten = 0; // data lines (after the header) kept whole in that file
    std::int64_t rowsInBlock = 0; // data lines the block had (its trial count)
    bool mayBeIncomplete = false;   // the file's sync or close failed: some of it may not be on disk
    bool folderUnsynced = false;    // its folder could not be synced: a power cut may lose its name
    bool temporaryNameLeft = false; // its hidden temporary name could not be removed
    bool folderUnreachable = false; // no path leads to the working folder any more: the file may be lost when the program ends
    bool fileMissing = false;       // naming it failed, and its hidden name no longer holds it either
};

// Writes the records 0 .. s.trial-1 of the block to a new file in the task's
// folder of the working folder (the task folder is made when missing). The
// working folder is used as it is now: renamed or moved, the file goes into
// it at its new path; removed, or never known, that is a fault and nothing
// is written anywhere; unmounted or covered by another file system, so that
// no path leads to it, the file still goes into it (on a disk it may yet
// reach it), reported as a file that may be lost, with the path through
// /proc by which it can be copied out while the program holds the folder.
// The time stamp gives the DATE column and the time in the file name.
//
// The file is written under a hidden temporary name in the task folder
// (".zintra-XXXXXX.tmp", never a block file name), synced to disk, and only
// then given its block file name, in a way that never replaces an existing
// file: a taken name is followed by "_2", "_3"...; a name the file system
// refuses as invalid is tried in its portable form (portableFileName), the
// SUBID column keeping the identifier as typed. Then the task folder (and
// the working folder when the task folder was new) is synced. So a file
// under a block name is never one still being written (on a file system
// without hard links the name is first held by an empty file for a moment).
//
// The block's rows are never given up once written:
// - a write that fails midway keeps the header and the whole rows written
//   before the fault (never a cut line); when the block had rows but none
//   was kept, nothing is published;
// - a file that cannot be given a block name (every way of naming it
//   refused, or every name up to _9999 taken), or cannot be cut back to its
//   last whole row, stays under its hidden name (`keptPath`);
// - a failed sync or close of the file still publishes it, reported as a
//   file that may be incomplete on disk.
// Every fault is reported in the result, and a report names a file only
// where it is; nothing is created when the task code is unknown or the
// records are incomplete.
BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const WorkingFolder& workingFolder);

// The same with the working folder given by its absolute path (an empty or
// relative path is a fault, never resolved against the current directory).
BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const QString& workingDirectory);

// The title of the report on a result that is not ok: no file published,
// the file perhaps lost when the program ends, the rows left under a hidden
// name, the file perhaps incomplete on disk, only some rows kept, or every
// row written with a later step failed.
QString blockFileFaultTitle(const BlockFileResult& result);
