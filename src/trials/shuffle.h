#pragma once

#include "app/experiment_state.h"

#include <cstdint>

// Where the sort keys of a shuffle come from.
class SortKeySource {
public:
    virtual ~SortKeySource() = default;
    virtual void reseed() = 0;
    virtual std::int64_t next() = 0; // a whole number from 0 to 100, both included
};

// The program's shared source: a Mersenne Twister reseeded from
// std::random_device on every reseed(), drawing uniformly from 0 to 100.
SortKeySource& sortKeySource();
// Puts a test's own source in place of the shared one; nullptr restores it.
void setSortKeySourceForTests(SortKeySource* source);

// Shuffles the trial table as it stands: reseeds the source once, draws one
// key per row (randarray's size), stores the keys in randarray and sorts the
// rows by ascending key, all nine columns moved by the same permutation so
// that every row stays whole. If the nine columns do not have the same size,
// throws ColumnIndexError before changing anything (and before reseeding or
// drawing). Nothing outside the nine columns is touched.
void shuffleTable(ExperimentState& s, SortKeySource& keys);
