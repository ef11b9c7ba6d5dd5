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
// NUL and other control characters become "_", and the identifier is cut
// at a character boundary so that the name, with any copy number up to
// kMaxFileCopy, fits kMaxFileNameBytes. The name always starts with the
// task part, so it is never "." or "..".
QString blockFileName(const TaskNames& names, bool isPractice, const QString& subid,
                      const QTime& time, int copy = 1);

struct BlockFileResult {
    bool ok = false;
    QString path;                 // absolute path of the published file; empty when none was published
    QString error;                // what failed, naming the file or folder, and why
    std::int64_t rowsWritten = 0; // data lines (after the header) kept whole in that file
    std::int64_t rowsInBlock = 0; // data lines the block had (its trial count)
};

// Writes the records 0 .. s.trial-1 of the block to a new file in the task's
// folder of `workingDirectory`, an absolute path (the task folder is created
// when missing; an empty or relative path, or a working directory that is
// gone or is no folder, is a fault and nothing is written anywhere). The
// time stamp gives the DATE column and the time in the file name.
//
// The file is written under a hidden temporary name in the task folder
// (".zintra-XXXXXX.tmp", never a block file name), synced to disk, and only
// then given its block file name, in a way that never replaces an existing
// file: a taken name is followed by "_2", "_3"... Then the folder (and the
// working directory when the folder was new) is synced. So a file under a
// block name is never one still being written (on a file system without
// hard links the name is first held by an empty file for a moment).
//
// A write that fails midway keeps the header and the whole rows written
// before the fault (never a cut line) when at least one row was kept; when
// the block had rows but none was kept, nothing is published. A failed sync
// is reported as a failure even though every row was written. The temporary
// file is gone whenever the call returns. Every fault is reported in the result;
// nothing is created when the task code is unknown or the records are
// incomplete.
BlockFileResult writeBlockDataFile(const ExperimentState& s, const QDateTime& timestamp,
                                   const QString& workingDirectory);

// The title of the report on a result that is not ok: no file published,
// only some rows kept, or every row written but the file not safe on disk.
QString blockFileFaultTitle(const BlockFileResult& result);

// For tests: behave as on a file system that cannot rename without
// replacing (renameat2 with RENAME_NOREPLACE fails with EINVAL) and/or has
// no hard links (link fails with EPERM). Both false: the system as it is.
void setPublishLimitsForTests(bool noRenameNoReplace, bool noHardLinks);
