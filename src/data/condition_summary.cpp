/*
 * Sums up one block's records per condition for the data file. conditionSummary walks the records
 * once, finds each record's condition by name through conditionIndex, and adds its reaction time
 * and its ±1 accuracy into that condition's Tally. After each record it rewrites every condition's
 * result from the tallies through meanOf.
 */
#include "data/condition_summary.h"

#include "app/experiment_state.h"

#include <limits>

namespace {

struct Tally {
    double rtSum = 0.0;
    std::int64_t count = 0;
    std::int64_t score = 0;
};

// Position of `name` in summaryConditionNames(), or -1 for any other name.
int conditionIndex(const QString& name)
{
    const auto& names = summaryConditionNames();
    for (int i = 0; i < kConditionCount; ++i) {
        if (name == names[static_cast<std::size_t>(i)])
            return i;
    }
    return -1;
}

double meanOf(const Tally& t)
{
    // A condition with no records has no mean, so it gets NaN rather than a division by zero.
    if (t.count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return t.rtSum / static_cast<double>(t.count);
}

} // namespace

const std::array<QString, kConditionCount>& summaryConditionNames()
{
    static const std::array<QString, kConditionCount> names{
        QStringLiteral("FullyCongruent"),
        QStringLiteral("FullyIncongruent"),
        QStringLiteral("StimCongruentRespIncongruent"),
        QStringLiteral("StimIncongruentRespCongruent"),
    };
    return names;
}

ConditionSummary conditionSummary(const ExperimentState& s)
{
    std::array<Tally, kConditionCount> tallies{};
    ConditionSummary summary{};
    for (std::int64_t j = 0; j < s.trial; ++j) {
        // Records whose condition is not one of the four summary names give -1 and count toward no
        // tally.
        const int c = conditionIndex(s.data_condition[j]);
        if (c >= 0) {
            Tally& t = tallies[static_cast<std::size_t>(c)];
            t.rtSum += s.data_trial_rt[j];
            t.count += 1;
            // Example: two records with accuracy 1 and 0 and reaction times 0.5 and 0.7 give a
            // mean of 0.6 and a score of 0.
            t.score += s.data_trial_acc[j] == 1 ? 1 : -1;
        }
        // This loop sits inside the record loop, so with zero trials it never runs and `summary`
        // keeps its default values.
        for (std::size_t k = 0; k < tallies.size(); ++k)
            summary.conditions[k] = {meanOf(tallies[k]), tallies[k].score};
    }
    return summary;
}
