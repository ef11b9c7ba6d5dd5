#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QDateTime;
class QTime;
struct ExperimentState;

// Text forms of the values in a data file. None of them depends on the
// locale: the files of every lab machine read back the same way.

// Plain decimal, "-" before a negative value, no grouping.
QString integerText(std::int64_t value);

// The shortest fixed-point text (no exponent, "." as decimal point) that
// reads back to the same double; any value that is not finite is "NaN".
QString realText(double value);

// The text as it stands, or wrapped in double quotes (inner quotes doubled)
// when it holds a comma, a double quote, CR or LF.
QString csvField(const QString& text);

// The names that go with a task code (`test_type`).
struct TaskNames {
    QString filePart; // start of the file name, e.g. "STROOP-"
    QString folder;   // folder in the working directory, e.g. "data-STROOP"
    QString task;     // TEST column, e.g. "STROOP"
};

// No names for an unknown task code.
std::optional<TaskNames> taskNames(const QString& testType);

// Longest file name, in bytes of UTF-8, and the highest copy number tried
// when a name is already taken.
inline constexpr int kMaxFileNameBytes = 255;
inline constexpr int kMaxFileCopy = 9999;

// "PRACTICE-" (practice blocks only) + task part + identifier + "-" + hour,
// minute and second without leading zeros + ".csv"; copy 2 and up insert
// "_<copy>" before ".csv". In the name's copy of the identifier, "/", "\",
// control characters (C0, DEL, C1), the line and paragraph separators and
// the bidirectional controls become "_", and the identifier is cut
// at a character boundary so that the name, with any copy number up to
// kMaxFileCopy, fits kMaxFileNameBytes. The name always starts with the
// task part, so it is never "." or "..".
QString blockFileName(const TaskNames& names, bool isPractice, const QString& subid,
                      const QTime& time, int copy = 1);

struct BlockFileResult {
    bool ok = false;
    QString path;                 // absolute path of the published file; empty when none was published
    QString keptPath;             // when none was published: the hidden file the rows were left in, if any
    QString error;                // what failed, naming the file or folder, and why
    std::int64_t rowsWritten = 0; // data lines (after the header) kept whole in that file
    std::int64_t rowsInBlock = 0; // data lines the block had (its trial count)
    bool mayBeIncomplete = false;   // the file's sync or close failed: some of it may not be on disk
    bool folderUnsynced = false;    // its folder could not be synced: a power cut may lose its name
    bool temporaryNameLeft = false; // its hidden temporary name could not be removed
};

class WorkingFolder;

// Writes the records 0 .. s.trial-1 of the block to a new file in the task's
// folder of the working folder (the task folder is made when missing). The
// working folder is used as it is now: renamed or moved, the file goes into
// it at its new path; removed, or never known, that is a fault and nothing
// is written anywhere. The time stamp gives the DATE column and the time in
// the file name.
//
// The file is written under a hidden temporary name in the task folder
// (".zintra-XXXXXX.tmp", never a block file name), synced to disk, and only
// then given its block file name, in a way that never replaces an existing
// file: a taken name is followed by "_2", "_3"... Then the task folder (and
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
// Every fault is reported in the result; nothing is created when the task
// code is unknown or the records are incomplete.
BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const WorkingFolder& workingFolder);

// The same with the working folder given by its absolute path (an empty or
// relative path is a fault, never resolved against the current directory).
BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const QString& workingDirectory);

// The title of the report on a result that is not ok: no file published,
// the rows left under a hidden name, the file perhaps incomplete on disk,
// only some rows kept, or every row written with a later step failed.
QString blockFileFaultTitle(const BlockFileResult& result);
