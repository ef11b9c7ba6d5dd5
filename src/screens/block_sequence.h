#pragma once

#include <QString>

#include <cstdint>

// Which block follows the one that has just ended, from the practice flag,
// the task position and the task-order code.
enum class BlockSetup {
    StroopPractice,
    StroopTest,
    FlankerPractice,
    FlankerTest,
    SimonPractice,
    SimonTest,
};

struct NextBlock {
    bool finish = false;   // after the last task's test block: the finish page
    QString test_type;     // task code of the block to prepare
    BlockSetup setup = BlockSetup::StroopPractice;
};

// Task code at position 1..3 of task order `cb` (0: kx fl sm, 1: fl sm kx,
// 2: sm kx fl). Throws std::out_of_range for anything else.
QString taskAtPosition(std::int64_t cb, std::int64_t position);

// After a practice block: the same task's test block. After a test block at
// task position 2 or 3: the practice block of the task at that position.
// After any other test block: the finish page.
NextBlock chooseNextBlock(bool is_prac, std::int64_t whattask, std::int64_t cb);
