#include "trials/trial_tables.h"

#include <array>
#include <cstddef>
#include <string>

namespace {

// What a cell of a table template stands for. The texts are looked up when
// the table is laid, so the colour words are the ones current at that time.
enum class Cell : std::uint8_t {
    // Condition names.
    FullyCongruent,
    StimCongruentRespIncongruent,
    StimIncongruentRespCongruent,
    FullyIncongruent,
    // The language's colour words.
    RedWord,
    BlueWord,
    // Flanker arrow rows.
    ArrowsRight,
    ArrowsLeft,
    ArrowsRightCentreLeft,
    ArrowsLeftCentreRight,
    // Simon arrows, sides, options and option colour.
    ArrowRight,
    ArrowLeft,
    SideRight,
    SideLeft,
    White,
    // Correct option.
    Resp1,
    Resp2,
};

// One template row, in the order the columns are written: cond_name,
// stimword, stimcolor, resp1word, resp1color, resp2word, resp2color, answer.
using TemplateRow = std::array<Cell, 8>;

// Short names that keep the tables readable.
constexpr Cell FC = Cell::FullyCongruent;
constexpr Cell SCRI = Cell::StimCongruentRespIncongruent;
constexpr Cell SIRC = Cell::StimIncongruentRespCongruent;
constexpr Cell FI = Cell::FullyIncongruent;
constexpr Cell R = Cell::RedWord;
constexpr Cell B = Cell::BlueWord;
constexpr Cell RRRRR = Cell::ArrowsRight;
constexpr Cell LLLLL = Cell::ArrowsLeft;
constexpr Cell RRLRR = Cell::ArrowsRightCentreLeft;
constexpr Cell LLRLL = Cell::ArrowsLeftCentreRight;
constexpr Cell ToRight = Cell::ArrowRight;
constexpr Cell ToLeft = Cell::ArrowLeft;
constexpr Cell RIGHT = Cell::SideRight;
constexpr Cell LEFT = Cell::SideLeft;
constexpr Cell WHITE = Cell::White;
constexpr Cell R1 = Cell::Resp1;
constexpr Cell R2 = Cell::Resp2;

//                                  cond  stimword stimcolor resp1word resp1color resp2word resp2color answer
constexpr std::array<TemplateRow, 16> kStroopTable{{
    {FC,   R, R, B, B, R, R, R2},
    {FC,   R, R, R, R, B, B, R1},
    {FC,   B, B, B, B, R, R, R1},
    {FC,   B, B, R, R, B, B, R2},
    {SCRI, R, R, R, B, B, R, R1},
    {SCRI, R, R, B, R, R, B, R2},
    {SCRI, B, B, R, B, B, R, R2},
    {SCRI, B, B, B, R, R, B, R1},
    {SIRC, R, B, B, B, R, R, R1},
    {SIRC, R, B, R, R, B, B, R2},
    {SIRC, B, R, B, B, R, R, R2},
    {SIRC, B, R, R, R, B, B, R1},
    {FI,   R, B, R, B, B, R, R2},
    {FI,   R, B, B, R, R, B, R1},
    {FI,   B, R, R, B, B, R, R1},
    {FI,   B, R, B, R, R, B, R2},
}};

constexpr std::array<TemplateRow, 16> kFlankerTable{{
    {FC,   RRRRR, B, LLLLL, B, RRRRR, B, R2},
    {FC,   RRRRR, B, RRRRR, B, LLLLL, B, R1},
    {FC,   LLLLL, B, LLLLL, B, RRRRR, B, R1},
    {FC,   LLLLL, B, RRRRR, B, LLLLL, B, R2},
    {SCRI, RRRRR, B, LLRLL, B, RRLRR, B, R1},
    {SCRI, RRRRR, B, RRLRR, B, LLRLL, B, R2},
    {SCRI, LLLLL, B, LLRLL, B, RRLRR, B, R2},
    {SCRI, LLLLL, B, RRLRR, B, LLRLL, B, R1},
    {SIRC, RRLRR, B, LLLLL, B, RRRRR, B, R2},
    {SIRC, RRLRR, B, RRRRR, B, LLLLL, B, R1},
    {SIRC, LLRLL, B, LLLLL, B, RRRRR, B, R1},
    {SIRC, LLRLL, B, RRRRR, B, LLLLL, B, R2},
    {FI,   RRLRR, B, LLRLL, B, RRLRR, B, R1},
    {FI,   RRLRR, B, RRLRR, B, LLRLL, B, R2},
    {FI,   LLRLL, B, LLRLL, B, RRLRR, B, R2},
    {FI,   LLRLL, B, RRLRR, B, LLRLL, B, R1},
}};

constexpr std::array<TemplateRow, 8> kSimonTable{{
    {FI,   ToLeft,  RIGHT, RIGHT, WHITE, LEFT,  WHITE, R2},
    {FI,   ToRight, LEFT,  RIGHT, WHITE, LEFT,  WHITE, R1},
    {SCRI, ToRight, RIGHT, RIGHT, WHITE, LEFT,  WHITE, R1},
    {SCRI, ToLeft,  LEFT,  RIGHT, WHITE, LEFT,  WHITE, R2},
    {FC,   ToRight, RIGHT, LEFT,  WHITE, RIGHT, WHITE, R2},
    {FC,   ToLeft,  LEFT,  LEFT,  WHITE, RIGHT, WHITE, R1},
    {SIRC, ToLeft,  RIGHT, LEFT,  WHITE, RIGHT, WHITE, R1},
    {SIRC, ToRight, LEFT,  LEFT,  WHITE, RIGHT, WHITE, R2},
}};

QString cellText(Cell cell, const ExperimentState& s)
{
    switch (cell) {
    case Cell::FullyCongruent: return QStringLiteral("FullyCongruent");
    case Cell::StimCongruentRespIncongruent: return QStringLiteral("StimCongruentRespIncongruent");
    case Cell::StimIncongruentRespCongruent: return QStringLiteral("StimIncongruentRespCongruent");
    case Cell::FullyIncongruent: return QStringLiteral("FullyIncongruent");
    case Cell::RedWord: return s.colorRedName;
    case Cell::BlueWord: return s.colorBlueName;
    case Cell::ArrowsRight: return kArrowsRight;
    case Cell::ArrowsLeft: return kArrowsLeft;
    case Cell::ArrowsRightCentreLeft: return kArrowsRightCentreLeft;
    case Cell::ArrowsLeftCentreRight: return kArrowsLeftCentreRight;
    case Cell::ArrowRight: return kArrowRight;
    case Cell::ArrowLeft: return kArrowLeft;
    case Cell::SideRight: return QStringLiteral("RIGHT");
    case Cell::SideLeft: return QStringLiteral("LEFT");
    case Cell::White: return QStringLiteral("WHITE");
    case Cell::Resp1: return QStringLiteral("R1");
    case Cell::Resp2: return QStringLiteral("R2");
    }
    return {};
}

// Writes a template table into the eight text columns, column by column,
// rows in ascending order, each cell once.
template <std::size_t Rows>
void layTable(ExperimentState& s, const std::array<TemplateRow, Rows>& table)
{
    const std::array<Column<QString>*, 8> columns = s.contentColumns();
    constexpr auto rows = static_cast<std::int64_t>(Rows);
    // Refuse before writing anything: a short column cannot take the table,
    // and a long one would keep rows of an earlier table.
    for (const auto* column : columns) {
        if (column->size() != rows)
            throw ColumnIndexError(std::string(column->name()) + ": the trial table has "
                                   + std::to_string(rows) + " rows but the column holds "
                                   + std::to_string(column->size()) + " entries");
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        Column<QString>& column = *columns[c];
        for (std::int64_t row = 0; row < rows; ++row)
            column[row] = cellText(table[static_cast<std::size_t>(row)][c], s);
    }
}

} // namespace

void sizeBlockColumns(ExperimentState& s, std::int64_t tableUpperBound)
{
    s.forEachRecordColumn([](auto& column) { column.resizeToUpperBound(kRecordUpperBound); });
    for (Column<QString>* column : s.contentColumns())
        column->resizeToUpperBound(tableUpperBound);
    s.randarray.resizeToUpperBound(tableUpperBound);
}

void fillStroopTable(ExperimentState& s)
{
    layTable(s, kStroopTable);
}

void fillFlankerTable(ExperimentState& s)
{
    layTable(s, kFlankerTable);
}

void fillSimonTable(ExperimentState& s)
{
    layTable(s, kSimonTable);
}
