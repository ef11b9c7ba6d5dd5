#pragma once

#include <QString>

#include <array>
#include <cstdint>

struct ExperimentState;

// The conditions summed up at the end of a block, in the order they are
// tested and written to the data file.
inline constexpr int kConditionCount = 4;
const std::array<QString, kConditionCount>& summaryConditionNames();

struct ConditionResult {
    double rtMean = 0.0;    // mean reaction time of the condition's records (NaN when it has none)
    std::int64_t score = 0; // +1 for each record with accuracy 1, -1 for each other record
};

struct ConditionSummary {
    std::array<ConditionResult, kConditionCount> conditions; // in summaryConditionNames() order
};

// One pass over the records 0 .. s.trial-1 of the block; nothing at or above
// `trial` is read. A record of any other condition is skipped. The means are
// brought up to date after every record, so a block without records keeps
// 0.0 for every mean, while a block with records gives NaN (0/0) for a
// condition it never met. Throws ColumnIndexError when a record column holds
// fewer than `trial` entries.
ConditionSummary conditionSummary(const ExperimentState& s);
