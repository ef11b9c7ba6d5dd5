#pragma once

#include "app/experiment_state.h"

#include <QColor>
#include <QString>

#include <optional>

// The three colours a trial is shown in.
inline const QColor kShownRed(0xFF, 0x00, 0x00);
inline const QColor kShownBlue(0x00, 0x00, 0xFF);
inline const QColor kShownWhite(0xFF, 0xFF, 0xFF);

// What a colour key of the trial table does to the label it colours.
struct ColourKeyEffect {
    std::optional<QColor> colour;        // none: the label keeps its colour
    std::optional<Qt::Alignment> align;  // stimulus only: the Simon side
    bool operator==(const ColourKeyEffect&) const = default;
};

// The stimulus key, tested in this order: the red word → red; the blue word
// → blue for the Stroop and Flanker tasks only (any other task: no change,
// and no later key is tried); "WHITE" → white; "LEFT"/"RIGHT" → white and
// aligned to that side; anything else → no change.
ColourKeyEffect stimulusColourKey(const QString& key, const ExperimentState& s);

// An option key: the red word → red, else the blue word → blue (in every
// task), else "WHITE" → white, else no change.
ColourKeyEffect optionColourKey(const QString& key, const ExperimentState& s);

// Makes sure the trial records have room for record `trial`, growing all
// eleven columns together when a block runs past the usual 401 entries.
void ensureRecordRoom(ExperimentState& s, std::int64_t index);
