#pragma once

#include "app/column.h"

#include <QString>

#include <array>
#include <cstdint>

// Task codes held in `test_type`.
namespace taskcode {
inline const QString stroop = QStringLiteral("kx");
inline const QString flanker = QStringLiteral("fl");
inline const QString simon = QStringLiteral("sm");
}

// Everything the program remembers from one event to the next. The main
// window holds exactly one of these (it derives from it); code that needs no
// widget takes it by reference, so tests can build one directly.
struct ExperimentState {
    // Run and block state.
    QString subid;                    // participant identifier, exactly as typed
    std::int64_t cb = 0;              // task-order code (0: Stroop, Flanker, Simon)
    std::int64_t whattask = 0;        // position of the current task in the order
    QString test_type;                // task code of the current block
    bool is_prac = false;             // the block set up last is a practice block
    bool is_task_block = false;       // true from the first block start on
    std::int64_t countdown = 0;       // pre-block countdown steps left
    std::int64_t taskcountdown = 0;   // seconds left in the running block
    std::int64_t counter = 0;         // trial-table row now shown
    std::int64_t trial = 0;           // scored responses in the block = record being filled
    std::int64_t score = 0;           // running score of the block

    // Trial table: parallel columns, one row per trial template.
    Column<QString> cond_name{"cond_name"};
    Column<QString> stimword{"stimword"};
    Column<QString> stimcolor{"stimcolor"};
    Column<QString> resp1word{"resp1word"};
    Column<QString> resp1color{"resp1color"};
    Column<QString> resp2word{"resp2word"};
    Column<QString> resp2color{"resp2color"};
    Column<QString> answer{"answer", 16};
    Column<std::int64_t> randarray{"randarray"};

    // Trial records: parallel columns, one entry per scored trial of the block.
    Column<QString> data_condition{"data_condition"};
    Column<QString> data_displayedword{"data_displayedword"};
    Column<QString> data_displayedwordcolor{"data_displayedwordcolor"};
    Column<QString> data_firstword{"data_firstword"};
    Column<QString> data_firstwordcolor{"data_firstwordcolor"};
    Column<QString> data_secondword{"data_secondword"};
    Column<QString> data_secondwordcolor{"data_secondwordcolor"};
    Column<QString> data_response{"data_response"};
    Column<std::int64_t> data_trial_acc{"data_trial_acc"};
    Column<double> data_trial_rt{"data_trial_rt"};
    Column<std::int64_t> data_trialScore{"data_trialScore"};

    // Language texts, filled once from the language file when the window opens.
    QString colorRedName;
    QString colorBlueName;
    QString startPracPrompt;
    QString startTaskPrompt;
    QString startUnderstandPrompt;
    QString ReviewInstructionsPrompt;
    QString StroopTopInstructionLabel;
    QString StroopLeftInstructionLabel;
    QString StroopRightInstructionLabel;
    QString SimonTopInstructionLabel;
    QString SimonLeftInstructionLabel;
    QString SimonRightInstructionLabel;
    QString FlankerTopInstructionLabel;
    QString FlankerLeftInstructionLabel;
    QString FlankerRightInstructionLabel;
    QString StroopInstructions1;
    QString StroopInstructions2;
    QString SimonInstructions1;
    QString SimonInstructions2;
    QString FlankerInstructions1;
    QString FlankerInstructions2;

    // The eight content columns of the trial table (all but randarray), in
    // the order a table is written.
    std::array<Column<QString>*, 8> contentColumns()
    {
        return {&cond_name, &stimword, &stimcolor, &resp1word, &resp1color, &resp2word, &resp2color, &answer};
    }
    std::array<const Column<QString>*, 8> contentColumns() const
    {
        return {&cond_name, &stimword, &stimcolor, &resp1word, &resp1color, &resp2word, &resp2color, &answer};
    }

    // Calls `f` on each of the eleven trial-record columns (of three
    // element types, so `f` takes any Column).
    template <typename F>
    void forEachRecordColumn(F&& f) { eachRecordColumn(*this, f); }
    template <typename F>
    void forEachRecordColumn(F&& f) const { eachRecordColumn(*this, f); }

private:
    template <typename Self, typename F>
    static void eachRecordColumn(Self& s, F& f)
    {
        f(s.data_displayedword);
        f(s.data_displayedwordcolor);
        f(s.data_firstword);
        f(s.data_firstwordcolor);
        f(s.data_response);
        f(s.data_secondword);
        f(s.data_secondwordcolor);
        f(s.data_trialScore);
        f(s.data_trial_rt);
        f(s.data_trial_acc);
        f(s.data_condition);
    }
};

// Room for the trial records of one block: upper bound 400, 401 entries.
inline constexpr std::int64_t kRecordUpperBound = 400;
