#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// One column of the experiment state: a zero-based, resizable array whose
// size is given the way the block set-ups think of it, as its upper bound
// (the last valid index). Every index is checked; an index outside the
// column throws ColumnIndexError naming the column, so a bad index can
// never read or write memory it does not own.
class ColumnIndexError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

template <typename T>
class Column {
public:
    explicit Column(const char* name, std::int64_t entries = 0)
        : name_(name), items_(static_cast<std::size_t>(entries)) {}

    const char* name() const { return name_; }
    std::int64_t size() const { return static_cast<std::int64_t>(items_.size()); }
    std::int64_t upperBound() const { return size() - 1; }

    // Resizes to upper bound `ub`: ub + 1 entries (ub = -1 empties the column).
    // Entries below the new size keep their values; new entries are value-initialised.
    void resizeToUpperBound(std::int64_t ub)
    {
        if (ub < -1)
            throw ColumnIndexError(std::string(name_) + ": invalid upper bound " + std::to_string(ub));
        items_.resize(static_cast<std::size_t>(ub + 1));
    }

    T& operator[](std::int64_t i) { return items_[checked(i)]; }
    const T& operator[](std::int64_t i) const { return items_[checked(i)]; }

    std::vector<T>& values() { return items_; }
    const std::vector<T>& values() const { return items_; }

private:
    std::size_t checked(std::int64_t i) const
    {
        if (i < 0 || i >= size())
            throw ColumnIndexError(std::string(name_) + ": index " + std::to_string(i)
                                   + " outside 0.." + std::to_string(size() - 1));
        return static_cast<std::size_t>(i);
    }

    const char* name_;
    std::vector<T> items_;
};
