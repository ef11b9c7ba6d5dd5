/*
 * Shuffles the trial table by giving every row a random key and stably sorting the row indices by
 * key. All eight text columns are then moved by that one order, and the sorted keys are stored in
 * randarray. The keys come from a SortKeySource: either the Mersenne Twister source here or one
 * that a test has put in place.
 */
#include "trials/shuffle.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

class RandomSortKeySource final : public SortKeySource {
public:
    RandomSortKeySource() { reseed(); }

    // Seeds from the system's entropy source, never from a clock: a clock
    // read twice within its resolution would repeat the order.
    void reseed() override
    {
        std::random_device device;
        std::array<std::uint32_t, 8> words{};
        for (auto& word : words)
            word = device();
        std::seed_seq seed(words.begin(), words.end());
        engine_.seed(seed);
        keys_.reset();
    }

    std::int64_t next() override { return keys_(engine_); }

private:
    std::mt19937 engine_;
    // There are only 101 possible keys, so rows can tie; tied rows keep their current relative
    // order through the stable sort.
    std::uniform_int_distribution<std::int64_t> keys_{0, 100}; // both ends included
};

SortKeySource*& injectedSource()
{
    // Null means no test source is set, so sortKeySource falls back to the random one.
    static SortKeySource* source = nullptr;
    return source;
}

template <typename T>
std::vector<T> permuted(const Column<T>& column, const std::vector<std::size_t>& order)
{
    std::vector<T> out;
    out.reserve(order.size());
    for (std::size_t from : order)
        out.push_back(column.values()[from]);
    return out;
}

} // namespace

SortKeySource& sortKeySource()
{
    if (SortKeySource* source = injectedSource())
        return *source;
    // Constructed and seeded on the first call that finds no injected source.
    static RandomSortKeySource real;
    return real;
}

void setSortKeySourceForTests(SortKeySource* source)
{
    injectedSource() = source;
}

void shuffleTable(ExperimentState& s, SortKeySource& keys)
{
    const std::int64_t rows = s.randarray.size();
    const std::array<Column<QString>*, 8> texts = s.contentColumns();
    // Every content column must match randarray's size, and the error lists each column's name and
    // size.
    if (std::any_of(texts.begin(), texts.end(), [rows](const auto* c) { return c->size() != rows; })) {
        std::string sizes;
        for (const auto* c : texts)
            sizes += std::string(c->name()) + ' ' + std::to_string(c->size()) + ", ";
        sizes += std::string(s.randarray.name()) + ' ' + std::to_string(rows);
        throw ColumnIndexError("cannot shuffle the trial table: its columns differ in size ("
                               + sizes + ")");
    }

    keys.reseed();
    std::vector<std::int64_t> drawn(static_cast<std::size_t>(rows));
    for (auto& key : drawn)
        key = keys.next();

    std::vector<std::size_t> order(drawn.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Keys 50, 3, 50 give the order 1, 0, 2: row 1 comes first, then rows 0 and 2 in their old
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&drawn](std::size_t a, std::size_t b) { return drawn[a] < drawn[b]; });

    // Build every reordered column first, then put them all in place, so the
    // table is either wholly shuffled or left as it was.
    std::array<std::vector<QString>, 8> reordered;
    for (std::size_t c = 0; c < texts.size(); ++c)
        reordered[c] = permuted(*texts[c], order);
    std::vector<std::int64_t> sortedKeys;
    sortedKeys.reserve(order.size());
    for (std::size_t from : order)
        sortedKeys.push_back(drawn[from]);

    for (std::size_t c = 0; c < texts.size(); ++c)
        texts[c]->values().swap(reordered[c]);
    // randarray ends up holding the keys in ascending order, one per row.
    s.randarray.values().swap(sortedKeys);
}
