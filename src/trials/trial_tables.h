#pragma once

#include "app/experiment_state.h"

#include <QString>

#include <cstdint>

// The arrows of the Flanker and Simon displays.
inline const QString kArrowRight = QStringLiteral("\u1405"); // points right
inline const QString kArrowLeft = QStringLiteral("\u140A");  // points left

// The four Flanker arrow rows, named by where their arrows point.
inline const QString kArrowsRight = kArrowRight.repeated(5); // right x5
inline const QString kArrowsLeft = kArrowLeft.repeated(5);   // left x5
inline const QString kArrowsRightCentreLeft =                // right right LEFT right right
    kArrowRight + kArrowRight + kArrowLeft + kArrowRight + kArrowRight;
inline const QString kArrowsLeftCentreRight =                // left left RIGHT left left
    kArrowLeft + kArrowLeft + kArrowRight + kArrowLeft + kArrowLeft;

// Upper bounds of the trial table of each task.
inline constexpr std::int64_t kStroopTableUpperBound = 15;  // 16 rows
inline constexpr std::int64_t kFlankerTableUpperBound = 15; // 16 rows
inline constexpr std::int64_t kSimonTableUpperBound = 7;    // 8 rows

// Sizes the columns of a block: the eleven record columns to
// kRecordUpperBound, then the nine trial-table columns to tableUpperBound.
// Entries below the new sizes keep their values (see Column).
void sizeBlockColumns(ExperimentState& s, std::int64_t tableUpperBound);

// The three trial tables. Each fill writes the eight text columns of the
// table (cond_name, stimword, stimcolor, resp1word, resp1color, resp2word,
// resp2color, answer), column by column, rows in ascending order; randarray
// is left alone. The columns must already hold exactly the table's number of
// rows (sizeBlockColumns with the task's bound); otherwise ColumnIndexError is
// thrown before any cell is written.
//
// Stroop: 16 rows built from colorRedName and colorBlueName as they are when
// the fill runs.
void fillStroopTable(ExperimentState& s);
// Flanker: 16 rows of arrows; every colour cell is colorBlueName.
void fillFlankerTable(ExperimentState& s);
// Simon: 8 rows; the stimulus colour cell holds the side (LEFT or RIGHT) the
// arrow is shown on, the options are LEFT and RIGHT in WHITE. No language text.
void fillSimonTable(ExperimentState& s);
