/*
 * Shows the current row of the trial table on the task page and records it. refresh_trial reads
 * the row at counter but writes the record at trial, because counter wraps with the table while
 * trial counts responses across the block. Colour keys become a ColourKeyEffect, and apply changes
 * only what the effect carries, so a key with no effect leaves the colour or alignment from an
 * earlier trial.
 */
#include "trials/presentation.h"

#include "app/korvath_zintra.h"
#include "app/main_window.h"
#include "screens/task_page.h"
#include "toolkit/micro_clock.h"
#include "toolkit/platform.h"

namespace {

void apply(tk::Label& label, const ColourKeyEffect& effect)
{
    if (effect.colour)
        label.setTextColor(*effect.colour);
    if (effect.align)
        label.setHorizontalAlignment(*effect.align);
}
} // namespace

ColourKeyEffect stimulusColourKey(const QString& key, const ExperimentState& s)
{
    if (key == s.colorRedName)
        return {kShownRed, std::nullopt};
    if (key == s.colorBlueName) {
        // For the Simon task the blue word returns here with no change, so it is never tested
        // against WHITE, LEFT or RIGHT.
        if (s.test_type == taskcode::stroop || s.test_type == taskcode::flanker)
            return {kShownBlue, std::nullopt};
        return {};
    }
    if (key == QLatin1String("WHITE"))
        return {kShownWhite, std::nullopt};
    if (key == QLatin1String("LEFT"))
        return {kShownWhite, Qt::AlignLeft};
    if (key == QLatin1String("RIGHT"))
        return {kShownWhite, Qt::AlignRight};
    return {};
}

ColourKeyEffect optionColourKey(const QString& key, const ExperimentState& s)
{
    if (key == s.colorRedName)
        return {kShownRed, std::nullopt};
    if (key == s.colorBlueName)
        return {kShownBlue, std::nullopt};
    if (key == QLatin1String("WHITE"))
        return {kShownWhite, std::nullopt};
    return {};
}

void ensureRecordRoom(ExperimentState& s, std::int64_t index)
{
    if (index <= s.data_condition.upperBound())
        return;
    // Not reachable at the nominal timer periods (a block holds at most
    // about 300 responses); should it happen, the block keeps recording.
    const std::int64_t ub = 2 * (s.data_condition.upperBound() + 1) + index;
    s.forEachRecordColumn([ub](auto& column) { column.resizeToUpperBound(ub); });
    tk::logNotice(QStringLiteral("trial records grown to %1 entries").arg(ub + 1));
}

void start::refresh_trial()
{
    const std::int64_t row = counter;
    // Room for the record before anything is shown, so the display and the
    // clock reading below are never delayed by it.
    ensureRecordRoom(*this, trial);

    stim_disp& panel = start::instance().task_disp1().stim_disp1();
    panel.stimword_lbl().setText(stimword[row]);
    apply(panel.stimword_lbl(), stimulusColourKey(stimcolor[row], *this));
    panel.resp_but(0).setText(resp1word[row]);
    panel.resp_but(1).setText(resp2word[row]);
    apply(panel.resp_but(0), optionColourKey(resp1color[row], *this));
    apply(panel.resp_but(1), optionColourKey(resp2color[row], *this));
    panel.fb1().setVisible(false);
    panel.fb1().left_fb().setVisible(false);
    panel.fb1().right_fb().setVisible(false);
    panel.resp_but(0).setEnabled(true);
    panel.resp_but(1).setEnabled(true);

    // Taken after the stimulus and options are set and enabled, and before the record is written.
    App().time1 = tk::microseconds(); // the reaction time counts from here

    panel.fb1().left_fb().setVisible(false);
    panel.fb1().left_fb().setText(QString());

    // Indexed by trial, not by row, so each response gets its own record of the texts and keys as
    // they were shown.
    data_displayedword[trial] = stimword[row];
    data_displayedwordcolor[trial] = stimcolor[row];
    data_firstword[trial] = resp1word[row];
    data_firstwordcolor[trial] = resp1color[row];
    data_secondword[trial] = resp2word[row];
    data_secondwordcolor[trial] = resp2color[row];
    data_condition[trial] = cond_name[row];
}
