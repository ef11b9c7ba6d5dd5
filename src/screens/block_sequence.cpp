/*
 * Picks the task and block that follow the block just ended. taskAtPosition looks up one of three
 * fixed task orders by the counterbalancing code; chooseNextBlock turns the practice flag and task
 * position into the next block's setup.
 */
#include "screens/block_sequence.h"

#include "app/experiment_state.h"

#include <stdexcept>
#include <string>

QString taskAtPosition(std::int64_t cb, std::int64_t position)
{
    static const QString orders[3][3] = {
        {taskcode::stroop, taskcode::flanker, taskcode::simon},
        {taskcode::flanker, taskcode::simon, taskcode::stroop},
        {taskcode::simon, taskcode::stroop, taskcode::flanker},
    };
    // Anything outside the 3 x 3 table throws, so the array is never indexed out of range.
    if (cb < 0 || cb > 2 || position < 1 || position > 3)
        throw std::out_of_range("no task at position " + std::to_string(position) + " of task order "
                                + std::to_string(cb));
    return orders[cb][position - 1];
}

namespace {
BlockSetup setupFor(const QString& code, bool practice)
{
    if (code == taskcode::stroop)
        return practice ? BlockSetup::StroopPractice : BlockSetup::StroopTest;
    if (code == taskcode::flanker)
        return practice ? BlockSetup::FlankerPractice : BlockSetup::FlankerTest;
    // Any code other than the stroop and flanker codes gets a Simon setup.
    return practice ? BlockSetup::SimonPractice : BlockSetup::SimonTest;
}
} // namespace

NextBlock chooseNextBlock(bool is_prac, std::int64_t whattask, std::int64_t cb)
{
    NextBlock next;
    if (is_prac) {
        // Example: cb 1 at position 2 is simon, so the next block is SimonTest.
        next.test_type = taskAtPosition(cb, whattask);
        next.setup = setupFor(next.test_type, false);
    } else if (whattask == 2 || whattask == 3) {
        next.test_type = taskAtPosition(cb, whattask);
        next.setup = setupFor(next.test_type, true);
    } else {
        next.finish = true;
    }
    return next;
}
