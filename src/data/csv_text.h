#pragma once

#include "data/condition_summary.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>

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

// "1 row", "2 rows".
QString rowCount(std::int64_t rows);

// The lines of a block's data file, in UTF-8, each ending in "\n".
class BlockLines {
public:
    // `task` is the TEST column; `date` gives the DATE column.
    BlockLines(const ExperimentState& s, const QString& task, const QDate& date);

    // The first line of every data file: the column names.
    static QByteArray header();
    // The data line of record j (0 .. s.trial-1).
    QByteArray row(std::int64_t j) const;

private:
    const ExperimentState& s_;
    QString leading_;  // DATE, TEST and SUBID: the same on every row
    QString trailing_; // FINAL_SCORE, the condition summary and CB: the same on every row
};

// Why the block's records cannot be written: a negative trial count, or a
// record column holding fewer than `trial` entries. Empty when they can.
QString missingRecordsFault(const ExperimentState& s);
