/*
 * Sets up each of the six blocks, Stroop, Flanker and Simon in practice and test, through one
 * routine driven by a table of items. Each start::init_* method passes its function-local static
 * BlockSetupItems to setUpBlock. That routine sizes the record and table columns, lays and
 * shuffles the trial table, and then writes the instruction screen's example trial, labels and
 * button captions, along with the task page's progress bar and start caption. Texts are read from
 * the ExperimentState through member pointers, so they are the ones current when the block is set
 * up.
 */
#include "trials/block_setups.h"

#include "app/main_window.h"
#include "screens/instruction_screen.h"
#include "screens/task_page.h"
#include "trials/presentation.h"
#include "trials/trial_tables.h"

namespace {

ExampleTrial stroopExample(const ExperimentState& s)
{
    // The red word in blue, over the red word in blue and the blue word in red.
    return {s.colorRedName, kShownBlue, std::nullopt, s.colorRedName, s.colorBlueName, kShownBlue, kShownRed};
}

QString fiveArrows(const QString& outer, const QString& centre)
{
    // Puts four outer arrows around the centre one: a left outer arrow with a right centre gives
    // left, left, right, left, left.
    return outer + outer + centre + outer + outer;
}

ExampleTrial flankerExample(const ExperimentState&)
{
    // Outer arrows left with the centre right, and its mirror.
    const QString leftOuter = fiveArrows(kArrowLeft, kArrowRight);
    const QString rightOuter = fiveArrows(kArrowRight, kArrowLeft);
    return {leftOuter, kShownBlue, std::nullopt, leftOuter, rightOuter, kShownBlue, kShownBlue};
}

ExampleTrial simonExample(const ExperimentState&)
{
    // kArrowLeft alone in white, moved to the left side, with the two side words as the options.
    return {kArrowLeft, kShownWhite, Qt::AlignLeft, QStringLiteral("RIGHT"), QStringLiteral("LEFT"), kShownWhite, kShownWhite};
}

using S = ExperimentState;

// The one block set-up routine.
void setUpBlock(start& w, const BlockSetupItems& items)
{
    // Sizing comes first, because layTable throws unless every text column holds exactly the
    // table's row count.
    sizeBlockColumns(w, items.tableUpperBound);
    items.fillTable(w);
    // Shuffled after filling, since the shuffle reorders the rows as they stand and refuses
    // columns of unequal size.
    w.rand_set();

    const ExampleTrial example = items.example(w);
    instruc_disp& screen = start::instance().instruc();
    stim_disp& panel = screen.stim_disp1();
    auto barAndStartButton = [&] {
        // The maximum and the value are both the block's seconds, so the bar starts full: 30 for
        // practice and 90 for test.
        start::instance().ProgressBar1().setMaximumValue(items.seconds);
        start::instance().ProgressBar1().setRealValue(static_cast<double>(items.seconds));
        start::instance().task_disp1().Button2().setCaption(w.*items.startCaption);
    };

    // barFirst changes only the order of the writes: Flanker and Simon set the bar and start
    // caption before the instructions, and Stroop sets them after the stimulus colour.
    if (items.barFirst)
        barAndStartButton();
    screen.instructions_lbl().setText(w.*items.instructions);
    panel.stimword_lbl().setText(example.stimulus);
    // Only the Simon example carries an alignment; the other examples leave the stimulus label's
    // alignment as it was.
    if (example.stimulusAlignment)
        panel.stimword_lbl().setHorizontalAlignment(*example.stimulusAlignment);
    panel.stimword_lbl().setTextColor(example.stimulusColour);
    if (!items.barFirst)
        barAndStartButton();
    panel.resp_but(0).setText(example.left);
    panel.resp_but(1).setText(example.right);
    panel.resp_but(0).setTextColor(example.leftColour);
    panel.resp_but(1).setTextColor(example.rightColour);
    screen.instr_lbl(0).setText(w.*items.topLabel);
    screen.instr_lbl(1).setText(w.*items.leftLabel);
    screen.instr_lbl(2).setText(w.*items.rightLabel);
    screen.Button1().setCaption(w.*items.confirmCaption);

    // The practice flag is set last, after everything on screen has been written.
    w.is_prac = items.practice;
}
} // namespace

const BlockSetupItems& stroopPracticeItems()
{
    // Built on the first call and kept from then on; the fields run: table bound, fill routine,
    // instructions, three labels, start caption, confirm caption, seconds, practice, barFirst,
    // example.
    static const BlockSetupItems items{kStroopTableUpperBound, fillStroopTable, &S::StroopInstructions1, &S::StroopTopInstructionLabel,
                                       &S::StroopLeftInstructionLabel, &S::StroopRightInstructionLabel,
                                       &S::startPracPrompt, &S::startPracPrompt, 30, true, false, stroopExample};
    return items;
}

const BlockSetupItems& stroopTestItems()
{
    static const BlockSetupItems items{kStroopTableUpperBound, fillStroopTable, &S::StroopInstructions2, &S::StroopTopInstructionLabel,
                                       &S::StroopLeftInstructionLabel, &S::StroopRightInstructionLabel,
                                       &S::startTaskPrompt, &S::startUnderstandPrompt, 90, false, false, stroopExample};
    return items;
}

const BlockSetupItems& flankerPracticeItems()
{
    static const BlockSetupItems items{kFlankerTableUpperBound, fillFlankerTable, &S::FlankerInstructions1, &S::FlankerTopInstructionLabel,
                                       &S::FlankerLeftInstructionLabel, &S::FlankerRightInstructionLabel,
                                       &S::startPracPrompt, &S::startPracPrompt, 30, true, true, flankerExample};
    return items;
}

const BlockSetupItems& flankerTestItems()
{
    static const BlockSetupItems items{kFlankerTableUpperBound, fillFlankerTable, &S::FlankerInstructions2, &S::FlankerTopInstructionLabel,
                                       &S::FlankerLeftInstructionLabel, &S::FlankerRightInstructionLabel,
                                       &S::startTaskPrompt, &S::startUnderstandPrompt, 90, false, true, flankerExample};
    return items;
}

const BlockSetupItems& simonPracticeItems()
{
    static const BlockSetupItems items{kSimonTableUpperBound, fillSimonTable, &S::SimonInstructions1, &S::SimonTopInstructionLabel,
                                       &S::SimonLeftInstructionLabel, &S::SimonRightInstructionLabel,
                                       &S::startPracPrompt, &S::startPracPrompt, 30, true, true, simonExample};
    return items;
}

const BlockSetupItems& simonTestItems()
{
    static const BlockSetupItems items{kSimonTableUpperBound, fillSimonTable, &S::SimonInstructions2, &S::SimonTopInstructionLabel,
                                       &S::SimonLeftInstructionLabel, &S::SimonRightInstructionLabel,
                                       &S::startTaskPrompt, &S::startUnderstandPrompt, 90, false, true, simonExample};
    return items;
}

void start::init_morvane_prac() { setUpBlock(*this, stroopPracticeItems()); }
void start::init_morvane() { setUpBlock(*this, stroopTestItems()); }
void start::init_flank_prac() { setUpBlock(*this, flankerPracticeItems()); }
void start::init_flank() { setUpBlock(*this, flankerTestItems()); }
void start::init_simon_prac() { setUpBlock(*this, simonPracticeItems()); }
void start::init_simon() { setUpBlock(*this, simonTestItems()); }
