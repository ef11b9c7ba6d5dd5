#pragma once

#include <QString>

#include <optional>

class QTime;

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

// The name as file systems made for other systems (exFAT, FAT, NTFS) take
// it: each of : * ? " < > | becomes "_", and so do the dots and blanks it
// ends with. The same number of bytes as `name`.
QString portableFileName(const QString& name);
