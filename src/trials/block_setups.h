#pragma once

#include "app/experiment_state.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

// What one block's example trial shows on the instruction screen: fixed
// texts and colours (not colour keys), and for the Simon task the side.
struct ExampleTrial {
    QString stimulus;
    QColor stimulusColour;
    std::optional<Qt::Alignment> stimulusAlignment;
    QString left;
    QString right;
    QColor leftColour;
    QColor rightColour;
};

// The items in which the six block set-ups differ; the routine that uses
// them is the same for all six.
struct BlockSetupItems {
    std::int64_t tableUpperBound;              // 15: 16 rows, 7: 8 rows
    void (*fillTable)(ExperimentState&);
    QString ExperimentState::*instructions;
    QString ExperimentState::*topLabel;
    QString ExperimentState::*leftLabel;
    QString ExperimentState::*rightLabel;
    QString ExperimentState::*startCaption;   // the task page's start button
    QString ExperimentState::*confirmCaption; // the instruction screen's button
    std::int64_t seconds;                      // 30 practice, 90 test
    bool practice;
    bool barFirst; // Flanker and Simon write the bar and start button first
    ExampleTrial (*example)(const ExperimentState&);
};

const BlockSetupItems& stroopPracticeItems();
const BlockSetupItems& stroopTestItems();
const BlockSetupItems& flankerPracticeItems();
const BlockSetupItems& flankerTestItems();
const BlockSetupItems& simonPracticeItems();
const BlockSetupItems& simonTestItems();
