/*
 * Tests the trial-table fillers of the three tasks against rules restated here, not taken from the
 * program. Helpers in the anonymous namespace rebuild arrow rows and condition names and read the
 * eight text columns of an ExperimentState as plain lists. Each test first lays a table the way a
 * block start does: sizeBlockColumns with the task's upper bound, then the task's fill function.
 * The tests then check column sizes, cell contents, row order and the balance of conditions and
 * answers. They also check that record columns keep their fixed size, and that a fill given a
 * wrongly sized column throws before it writes any cell.
 */
#include "test_support.h"

#include "trials/trial_tables.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The arrows spelled out here rather than taken from the program, so a wrong
// constant shows up.
const QChar kRight(0x1405);
const QChar kLeft(0x140A);

// "RRLRR" -> right right left right right.
QString arrows(const QString& pattern)
{
    QString out;
    // Any letter other than R gives a left arrow, so "RRXRR" builds the same row as "RRLRR".
    for (QChar c : pattern)
        out += c == u'R' ? kRight : kLeft;
    return out;
}

QChar mirrored(QChar arrow)
{
    // Anything that is not the right arrow maps to the right arrow, so a non-arrow character comes
    // back as kRight.
    return arrow == kRight ? kLeft : kRight;
}

QString mirrored(const QString& row)
{
    // Flips the row arrow by arrow; the Flanker test uses it to check that the second option is
    // the first one reversed cell by cell.
    QString out;
    for (QChar c : row)
        out += mirrored(c);
    return out;
}

// A Flanker arrow row: five arrows whose four outer ones point the same way.
bool isArrowRow(const QString& row)
{
    // A row of any other length is not a Flanker row, whatever its characters.
    if (row.size() != 5)
        return false;
    for (QChar c : row) {
        if (c != kRight && c != kLeft)
            return false;
    }
    // Positions 0, 1, 3 and 4 are the flankers and must agree; position 2, the centre, may point
    // either way, so congruent and incongruent rows both pass.
    return row[0] == row[1] && row[1] == row[3] && row[3] == row[4];
}

// Both helpers index without checking, so callers pass strings long enough for the index:
// five-arrow rows, or for outerOf a single Simon arrow.
QChar outerOf(const QString& row) { return row[0]; }
QChar centreOf(const QString& row) { return row[2]; }

QString directionLetter(QChar arrow)
{
    // Anything but kRight reads as "L".
    return arrow == kRight ? QStringLiteral("R") : QStringLiteral("L");
}

QString conditionFor(bool stimulusCongruent, bool optionsCongruent)
{
    // Stimulus congruence picks the first half of the name and option congruence the second; for
    // example (true, false) gives StimCongruentRespIncongruent.
    if (stimulusCongruent)
        return optionsCongruent ? QStringLiteral("FullyCongruent")
                                : QStringLiteral("StimCongruentRespIncongruent");
    return optionsCongruent ? QStringLiteral("StimIncongruentRespCongruent")
                            : QStringLiteral("FullyIncongruent");
}

QStringList eachRepeated(const QStringList& items, int times)
{
    QStringList out;
    for (const QString& item : items) {
        for (int i = 0; i < times; ++i)
            out << item;
    }
    return out;
}

// The four conditions in the order the Stroop and Flanker tables hold them, four rows each; the
// Simon row-order test reorders them.
const QStringList kConditionNames{
    QStringLiteral("FullyCongruent"), QStringLiteral("StimCongruentRespIncongruent"),
    QStringLiteral("StimIncongruentRespCongruent"), QStringLiteral("FullyIncongruent")};

std::array<Column<QString>*, 8> textColumns(ExperimentState& s)
{
    // One fixed order that table, rowKey, tableSizes and the wrong-size test all follow, so lists
    // from two states line up column by column; randarray is not among them.
    return {&s.cond_name, &s.stimword, &s.stimcolor, &s.resp1word,
            &s.resp1color, &s.resp2word, &s.resp2color, &s.answer};
}

Column<QString>& textColumn(ExperimentState& s, const QString& name)
{
    // Matches the name the column reports; an unknown name throws std::logic_error, which turns a
    // mistyped data row into a test failure.
    for (auto* column : textColumns(s)) {
        if (name == QLatin1String(column->name()))
            return *column;
    }
    throw std::logic_error("no such column");
}

QStringList values(const Column<QString>& column)
{
    return QStringList(column.values().begin(), column.values().end());
}

// Every text column of the table, one list per column.
QList<QStringList> table(ExperimentState& s)
{
    QList<QStringList> out;
    for (auto* column : textColumns(s))
        out << values(*column);
    return out;
}

QString rowKey(ExperimentState& s, std::int64_t row)
{
    // Joins the row's eight cells with one separator character, so two rows get the same key only
    // when every cell matches, as long as no cell holds that character.
    QStringList cells;
    for (auto* column : textColumns(s))
        cells << (*column)[row];
    return cells.join(QChar(0x1f));
}

// Every condition has the same number of rows, half answered "R1" and half
// "R2", and no two rows of the table are alike.
void checkBalanced(ExperimentState& s)
{
    QMap<QString, QStringList> answersByCondition;
    QSet<QString> distinctRows;
    // Groups each row's answer under its condition and collects one key per row to find repeated
    // rows.
    for (std::int64_t r = 0; r < s.cond_name.size(); ++r) {
        answersByCondition[s.cond_name[r]] << s.answer[r];
        distinctRows.insert(rowKey(s, r));
    }
    // With four equal conditions of n/4 rows each, n/8 of each condition answer R1 and n/8 answer
    // R2; a 16-row table gives 2 and 2.
    const qsizetype half = s.cond_name.size() / 8;
    QStringList expected;
    for (qsizetype i = 0; i < half; ++i)
        expected << QStringLiteral("R1");
    for (qsizetype i = 0; i < half; ++i)
        expected << QStringLiteral("R2");
    for (const QString& condition : kConditionNames) {
        // value() gives an empty list for a condition that never appears, which then fails against
        // the non-empty expected list; sorting puts every R1 ahead of every R2, as in expected.
        QStringList answers = answersByCondition.value(condition);
        answers.sort();
        QCOMPARE(answers, expected);
    }
    // A set as large as the table means no two rows produced the same key.
    QCOMPARE(distinctRows.size(), s.cond_name.size());
}

// Name and size of each record column.
QList<std::pair<QString, std::int64_t>> recordSizes(const ExperimentState& s)
{
    // The record columns, which every sizing must leave at kRecordUpperBound + 1 rows.
    return {
        {"data_displayedword", s.data_displayedword.size()},
        {"data_displayedwordcolor", s.data_displayedwordcolor.size()},
        {"data_firstword", s.data_firstword.size()},
        {"data_firstwordcolor", s.data_firstwordcolor.size()},
        {"data_response", s.data_response.size()},
        {"data_secondword", s.data_secondword.size()},
        {"data_secondwordcolor", s.data_secondwordcolor.size()},
        {"data_trialScore", s.data_trialScore.size()},
        {"data_trial_rt", s.data_trial_rt.size()},
        {"data_trial_acc", s.data_trial_acc.size()},
        {"data_condition", s.data_condition.size()},
    };
}

QList<std::pair<QString, std::int64_t>> tableSizes(ExperimentState& s)
{
    // The eight text columns plus randarray, the columns sizeBlockColumns sets to the block's
    // bound.
    QList<std::pair<QString, std::int64_t>> out;
    for (auto* column : textColumns(s))
        out.append({QLatin1String(column->name()), column->size()});
    out.append({QStringLiteral("randarray"), s.randarray.size()});
    return out;
}

std::int64_t tableUpperBound(const QString& task)
{
    // Any code that is neither Simon nor Flanker gets the Stroop bound, an empty code included.
    return task == taskcode::simon ? kSimonTableUpperBound
         : task == taskcode::flanker ? kFlankerTableUpperBound
                                     : kStroopTableUpperBound;
}

void fillTable(ExperimentState& s, const QString& task)
{
    // Codes other than Stroop and Flanker go to the Simon filler.
    if (task == taskcode::stroop)
        fillStroopTable(s);
    else if (task == taskcode::flanker)
        fillFlankerTable(s);
    else
        fillSimonTable(s);
}

// Sets a block's columns up and lays the task's table, as a block start does.
void layTaskTable(ExperimentState& s, const QString& task)
{
    // Sizing comes first because the fillers refuse columns whose size differs from their table;
    // see fillRefusesColumnsOfTheWrongSize.
    sizeBlockColumns(s, tableUpperBound(task));
    fillTable(s, task);
}

} // namespace

// Qt Test runs each slot once per row that its _data partner adds, with that row's values fetched
// by column name.
class TrialTablesTest : public QObject {
    Q_OBJECT

private slots:
    void arrowTexts_data();
    void arrowTexts();

    void blockColumnsTakeTheirBounds_data();
    void blockColumnsTakeTheirBounds();
    void recordColumnsAreSizedBeforeTheTable();

    void stroopTableFollowsItsRules_data();
    void stroopTableFollowsItsRules();
    void stroopLayoutDoesNotDependOnTheWords_data();
    void stroopLayoutDoesNotDependOnTheWords();
    void stroopTableTakesTheWordsCurrentAtFill();

    void flankerTableFollowsItsRules_data();
    void flankerTableFollowsItsRules();

    void simonTableFollowsItsRules_data();
    void simonTableFollowsItsRules();

    void tablesKeepTheirRowOrder_data();
    void tablesKeepTheirRowOrder();

    void fillLeavesSortKeysAlone_data();
    void fillLeavesSortKeysAlone();

    void fillAfterAnotherTaskLeavesOnlyTheNewTable_data();
    void fillAfterAnotherTaskLeavesOnlyTheNewTable();

    void fillRefusesColumnsOfTheWrongSize_data();
    void fillRefusesColumnsOfTheWrongSize();
};

void TrialTablesTest::arrowTexts_data()
{
    // Compares the program's arrow constants with rows built here from the locally spelled arrows,
    // so a wrong constant fails by name.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("right") << kArrowRight << "R";
    QTest::newRow("left") << kArrowLeft << "L";
    QTest::newRow("all right") << kArrowsRight << "RRRRR";
    QTest::newRow("all left") << kArrowsLeft << "LLLLL";
    QTest::newRow("right, centre left") << kArrowsRightCentreLeft << "RRLRR";
    QTest::newRow("left, centre right") << kArrowsLeftCentreRight << "LLRLL";
}

void TrialTablesTest::arrowTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, pattern);
    QCOMPARE(actual, arrows(pattern));
}

void TrialTablesTest::blockColumnsTakeTheirBounds_data()
{
    QTest::addColumn<QString>("before"); // table laid before, "" for a fresh state
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<qint64>("oldRecordBound");
    // Bounds are upper indices: 15 means 16 rows and 7 means 8; an old record bound of -1 starts
    // the record columns empty.
    QTest::newRow("fresh, sixteen rows") << "" << qint64(15) << qint64(-1);
    QTest::newRow("fresh, eight rows") << "" << qint64(7) << qint64(-1);
    // A task in the first column lays that task's table first, so the test shows that a new sizing
    // replaces one of another size.
    QTest::newRow("after Stroop, eight rows") << taskcode::stroop << qint64(7) << qint64(400);
    QTest::newRow("after Simon, sixteen rows") << taskcode::simon << qint64(15) << qint64(400);
    // Record columns made longer or shorter than the fixed record size both come back to
    // kRecordUpperBound + 1.
    QTest::newRow("records longer than a block") << "" << qint64(15) << qint64(999);
    QTest::newRow("records shorter than a block") << "" << qint64(7) << qint64(20);
}

void TrialTablesTest::blockColumnsTakeTheirBounds()
{
    QFETCH(QString, before);
    QFETCH(qint64, bound);
    QFETCH(qint64, oldRecordBound);

    ExperimentState s;
    // The colour words give an earlier Stroop table its usual words; they play no part in the
    // sizes checked below.
    s.colorRedName = QStringLiteral("Red");
    s.colorBlueName = QStringLiteral("Blue");
    if (!before.isEmpty())
        layTaskTable(s, before);
    // Only three record columns are disturbed, but the check below covers all eleven.
    s.data_condition.resizeToUpperBound(oldRecordBound);
    s.data_trial_rt.resizeToUpperBound(oldRecordBound);
    s.data_trial_acc.resizeToUpperBound(oldRecordBound);

    sizeBlockColumns(s, bound);

    for (const auto& [name, size] : recordSizes(s)) {
        QVERIFY2(size == kRecordUpperBound + 1, qPrintable(name));
    }
    for (const auto& [name, size] : tableSizes(s)) {
        QVERIFY2(size == bound + 1, qPrintable(name));
    }
}

void TrialTablesTest::recordColumnsAreSizedBeforeTheTable()
{
    // A bound the columns refuse shows the order: the records are already
    // sized and the first table column to refuse is cond_name.
    ExperimentState s;
    // Taken before the refused call, so the final comparison shows that no table column changed
    // size, cond_name included.
    const auto tableBefore = tableSizes(s);
    QString message;
    try {
        // -2 lies below the empty column's -1; the refusal throws out of sizeBlockColumns at its
        // first table column.
        sizeBlockColumns(s, -2);
    } catch (const ColumnIndexError& e) {
        message = QString::fromStdString(e.what());
    }
    QVERIFY2(message.startsWith(QStringLiteral("cond_name")), qPrintable(message));
    for (const auto& [name, size] : recordSizes(s)) {
        QVERIFY2(size == kRecordUpperBound + 1, qPrintable(name));
    }
    QCOMPARE(tableSizes(s), tableBefore);
}

void TrialTablesTest::stroopTableFollowsItsRules_data()
{
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("blue");
    QTest::newRow("English") << "Red" << "Blue";
    QTest::newRow("German") << "Rot" << "Blau";
    QTest::newRow("Russian") << QStringLiteral("\u043A\u0440\u0430\u0441\u043D\u044B\u0439")
                             << QStringLiteral("\u0441\u0438\u043D\u0438\u0439");
    // Words that differ only in case, contain one another or look like the answer codes must still
    // give a table that meets every rule below.
    QTest::newRow("differing only in case") << "red" << "Red";
    QTest::newRow("one word inside the other") << "Blue" << "Blue green";
    QTest::newRow("words that read like answers") << "R2" << "R1";
}

void TrialTablesTest::stroopTableFollowsItsRules()
{
    QFETCH(QString, red);
    QFETCH(QString, blue);

    ExperimentState s;
    s.colorRedName = red;
    s.colorBlueName = blue;
    layTaskTable(s, taskcode::stroop);
    // A Stroop table has sixteen rows: four conditions of four.
    QCOMPARE(s.cond_name.size(), 16);

    const QSet<QString> words{red, blue};
    for (std::int64_t r = 0; r < 16; ++r) {
        const QString row = QString::number(r);
        for (auto* column : textColumns(s)) {
            // cond_name and answer hold codes; every other cell must be one of the two words, so
            // with "R2" and "R1" as words those two columns are the only ones skipped.
            if (column == &s.cond_name || column == &s.answer)
                continue;
            QVERIFY2(words.contains((*column)[r]), qPrintable(row + ' ' + column->name()));
        }
        // The two options carry both words and both colours.
        QVERIFY2(s.resp1word[r] != s.resp2word[r], qPrintable(row));
        QVERIFY2(s.resp1color[r] != s.resp2color[r], qPrintable(row));

        // The correct option is the one whose word names the ink.
        const bool firstNamesInk = s.resp1word[r] == s.stimcolor[r];
        const bool secondNamesInk = s.resp2word[r] == s.stimcolor[r];
        // Exactly one option's word names the ink; if both or neither did, the answer would be
        // undefined.
        QVERIFY2(firstNamesInk != secondNamesInk, qPrintable(row));
        QCOMPARE(s.answer[r], firstNamesInk ? QStringLiteral("R1") : QStringLiteral("R2"));

        // The stimulus is congruent when its word names its own ink. Option congruence is read
        // from the first option and must hold for the second too.
        const bool stimulusCongruent = s.stimword[r] == s.stimcolor[r];
        const bool optionsCongruent = s.resp1word[r] == s.resp1color[r];
        QCOMPARE(s.resp2word[r] == s.resp2color[r], optionsCongruent);
        // Rows 0 to 7 carry congruent stimuli, and in each half rows 0 to 3 carry congruent
        // options. Row 9, for example, is StimIncongruentRespCongruent.
        QCOMPARE(stimulusCongruent, r < 8);
        QCOMPARE(optionsCongruent, r % 8 < 4);
        QCOMPARE(s.cond_name[r], conditionFor(stimulusCongruent, optionsCongruent));

    }
    checkBalanced(s);
}

void TrialTablesTest::stroopLayoutDoesNotDependOnTheWords_data()
{
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("blue");
    // Equal or empty words would make the rule checks ambiguous, so this test compares against a
    // table laid with marker words instead.
    QTest::newRow("same word") << "Red" << "Red";
    QTest::newRow("both empty") << "" << "";
    QTest::newRow("red empty") << "" << "Blue";
    QTest::newRow("blue empty") << "Red" << "";
    QTest::newRow("condition names as words") << "FullyCongruent" << "FullyIncongruent";
}

void TrialTablesTest::stroopLayoutDoesNotDependOnTheWords()
{
    QFETCH(QString, red);
    QFETCH(QString, blue);

    // The same table laid with two marker words shows where each word goes.
    const QString redMarker = QStringLiteral("\x01red");
    const QString blueMarker = QStringLiteral("\x01blue");
    ExperimentState reference;
    reference.colorRedName = redMarker;
    reference.colorBlueName = blueMarker;
    layTaskTable(reference, taskcode::stroop);

    ExperimentState s;
    s.colorRedName = red;
    s.colorBlueName = blue;
    layTaskTable(s, taskcode::stroop);

    QList<QStringList> expected = table(reference);
    // Each marker cell takes the word under test and every other cell stays as it is, so condition
    // names used as words in a cell do not confuse the comparison.
    for (QStringList& column : expected) {
        for (QString& cell : column)
            cell = cell == redMarker ? red : cell == blueMarker ? blue : cell;
    }
    // With the same word twice, or empty words, the layout must still match the marker table cell
    // for cell.
    QCOMPARE(table(s), expected);
    // Conditions come in runs of four in kConditionNames order, whatever the words.
    QCOMPARE(values(s.cond_name), eachRepeated(kConditionNames, 4));
    QCOMPARE(values(s.answer),
             QStringLiteral("R2 R1 R1 R2 R1 R2 R2 R1 R1 R2 R2 R1 R2 R1 R1 R2").split(u' '));
}

void TrialTablesTest::stroopTableTakesTheWordsCurrentAtFill()
{
    ExperimentState s;
    s.colorRedName = QStringLiteral("Red");
    s.colorBlueName = QStringLiteral("Blue");
    layTaskTable(s, taskcode::stroop);
    // The table as filled with the English words.
    const QList<QStringList> english = table(s);

    // The cells are copies: changing the words later leaves them as they are.
    s.colorRedName = QStringLiteral("Rot");
    s.colorBlueName = QStringLiteral("Blau");
    QCOMPARE(table(s), english);

    // A new fill reads the words current at that moment, while the layout stays the same: the
    // German table is the English one with each word cell swapped.
    fillStroopTable(s);
    QList<QStringList> german = english;
    for (QStringList& column : german) {
        for (QString& cell : column)
            cell = cell == u"Red" ? QStringLiteral("Rot") : cell == u"Blue" ? QStringLiteral("Blau") : cell;
    }
    QCOMPARE(table(s), german);
}

void TrialTablesTest::flankerTableFollowsItsRules_data()
{
    QTest::addColumn<QString>("blue");
    QTest::addColumn<QString>("red");
    QTest::newRow("English") << "Blue" << "Red";
    QTest::newRow("German") << "Blau" << "Rot";
    // The colour cells hold the blue word, so an empty or repeated word must still pass; the red
    // word is never checked.
    QTest::newRow("blue empty") << "" << "Red";
    QTest::newRow("red empty") << "Blue" << "";
    QTest::newRow("same word") << "Blue" << "Blue";
}

void TrialTablesTest::flankerTableFollowsItsRules()
{
    QFETCH(QString, blue);
    QFETCH(QString, red);

    ExperimentState s;
    s.colorRedName = red;
    s.colorBlueName = blue;
    layTaskTable(s, taskcode::flanker);
    // A Flanker table has sixteen rows.
    QCOMPARE(s.cond_name.size(), 16);

    for (std::int64_t r = 0; r < 16; ++r) {
        const QByteArray row = QByteArray::number(r);
        QCOMPARE(s.stimcolor[r], blue);
        QCOMPARE(s.resp1color[r], blue);
        QCOMPARE(s.resp2color[r], blue);

        // The stimulus and the first option are both Flanker rows, and the second option is the
        // first one flipped arrow by arrow.
        const QString stimulus = s.stimword[r];
        QVERIFY2(isArrowRow(stimulus), row.constData());
        QVERIFY2(isArrowRow(s.resp1word[r]), row.constData());
        QCOMPARE(s.resp2word[r], mirrored(s.resp1word[r]));

        // Correct: the option whose centre points where the flankers point.
        const QChar way = outerOf(stimulus);
        QCOMPARE(s.answer[r], centreOf(s.resp1word[r]) == way ? QStringLiteral("R1")
                                                              : QStringLiteral("R2"));

        // A row is congruent when its centre points the same way as its flankers.
        const bool stimulusCongruent = centreOf(stimulus) == outerOf(stimulus);
        const bool optionsCongruent = centreOf(s.resp1word[r]) == outerOf(s.resp1word[r]);
        QCOMPARE(s.cond_name[r], conditionFor(stimulusCongruent, optionsCongruent));

        // Pairs: same stimulus, options swapped.
        if (r % 2 == 1) {
            // Each odd row repeats the stimulus and condition of the row before it with the
            // options swapped, so the answer flips within each pair.
            QCOMPARE(s.stimword[r], s.stimword[r - 1]);
            QCOMPARE(s.cond_name[r], s.cond_name[r - 1]);
            QCOMPARE(s.resp1word[r], s.resp2word[r - 1]);
            QCOMPARE(s.resp2word[r], s.resp1word[r - 1]);
        }
    }
    checkBalanced(s);
}

void TrialTablesTest::simonTableFollowsItsRules_data()
{
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("blue");
    QTest::newRow("English") << "Red" << "Blue";
    QTest::newRow("empty") << "" << "";
    // Words equal to the side names show that the words never reach the table; the marker
    // comparison below checks it.
    QTest::newRow("words like the sides") << "LEFT" << "RIGHT";
}

void TrialTablesTest::simonTableFollowsItsRules()
{
    QFETCH(QString, red);
    QFETCH(QString, blue);

    ExperimentState s;
    s.colorRedName = red;
    s.colorBlueName = blue;
    layTaskTable(s, taskcode::simon);
    // Eight rows: arrow direction, side and option order, each combination once.
    QCOMPARE(s.cond_name.size(), 8);

    // No language text: the same table whatever the words.
    ExperimentState other;
    other.colorRedName = QStringLiteral("\x01other");
    other.colorBlueName = QStringLiteral("\x01words");
    layTaskTable(other, taskcode::simon);
    QCOMPARE(table(s), table(other));

    const QString left = QStringLiteral("LEFT");
    const QString right = QStringLiteral("RIGHT");
    QSet<QString> combinations;
    for (std::int64_t r = 0; r < 8; ++r) {
        const QByteArray row = QByteArray::number(r);
        // No cell may be empty, even when both colour words are.
        for (auto* column : textColumns(s))
            QVERIFY2(!(*column)[r].isEmpty(), (row + ' ' + column->name()).constData());

        // The stimulus is a single arrow, and stimcolor holds the side it is shown on, not a
        // colour.
        const QString arrow = s.stimword[r];
        QVERIFY2(arrow == QString(kRight) || arrow == QString(kLeft), row.constData());
        const QString side = s.stimcolor[r];
        QVERIFY2(side == left || side == right, row.constData());
        QVERIFY2((s.resp1word[r] == left && s.resp2word[r] == right)
                     || (s.resp1word[r] == right && s.resp2word[r] == left),
                 row.constData());
        // Both options are WHITE on every row.
        QCOMPARE(s.resp1color[r], QStringLiteral("WHITE"));
        QCOMPARE(s.resp2color[r], QStringLiteral("WHITE"));

        // Correct: the option naming the arrow's direction, wherever it stands.
        const QString pointsTo = arrow == QString(kRight) ? right : left;
        QCOMPARE(s.answer[r], s.resp1word[r] == pointsTo ? QStringLiteral("R1")
                                                         : QStringLiteral("R2"));

        // The stimulus is congruent when the arrow points to its own side, and the options are
        // congruent when LEFT is the first option.
        const bool stimulusCongruent = pointsTo == side;
        const bool optionsCongruent = s.resp1word[r] == left;
        // Rows 2 to 5 carry congruent stimuli and rows 4 to 7 put LEFT first. Row 0 is therefore
        // FullyIncongruent, row 3 StimCongruentRespIncongruent and row 6
        // StimIncongruentRespCongruent.
        QCOMPARE(stimulusCongruent, r >= 2 && r <= 5);
        QCOMPARE(optionsCongruent, r >= 4);
        QCOMPARE(s.cond_name[r], conditionFor(stimulusCongruent, optionsCongruent));

        // One string per arrow, side and first option, so eight distinct strings mean no
        // combination repeats.
        combinations.insert(arrow + side + s.resp1word[r]);
    }
    checkBalanced(s);
    // Arrow x side x option order: all eight.
    QCOMPARE(combinations.size(), 8);
}

void TrialTablesTest::tablesKeepTheirRowOrder_data()
{
    // With the rules above, the condition, the answer and the stimulus
    // direction of each row fix the whole table.
    QTest::addColumn<QString>("task");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("stimulus"); // R/B: Stroop word; R/L: arrow direction

    // Stroop stimuli alternate two red-word rows with two blue-word rows.
    QTest::newRow("Stroop") << taskcode::stroop << eachRepeated(kConditionNames, 4)
                            << "R2 R1 R1 R2 R1 R2 R2 R1 R1 R2 R2 R1 R2 R1 R1 R2"
                            << "RRBBRRBBRRBBRRBB";
    QTest::newRow("Flanker") << taskcode::flanker << eachRepeated(kConditionNames, 4)
                             << "R2 R1 R1 R2 R1 R2 R2 R1 R2 R1 R1 R2 R1 R2 R2 R1"
                             << "RRLLRRLLRRLLRRLL";
    // Simon's conditions come in pairs in the order FullyIncongruent,
    // StimCongruentRespIncongruent, FullyCongruent, StimIncongruentRespCongruent, unlike the runs
    // of four of the other tasks.
    QTest::newRow("Simon") << taskcode::simon
                           << eachRepeated({kConditionNames[3], kConditionNames[1],
                                            kConditionNames[0], kConditionNames[2]}, 2)
                           << "R2 R1 R1 R2 R2 R1 R1 R2" << "LRRLRLLR";
}

void TrialTablesTest::tablesKeepTheirRowOrder()
{
    QFETCH(QString, task);
    QFETCH(QStringList, conditions);
    QFETCH(QString, answers);
    QFETCH(QString, stimulus);

    ExperimentState s;
    s.colorRedName = QStringLiteral("Red");
    s.colorBlueName = QStringLiteral("Blue");
    layTaskTable(s, task);

    QCOMPARE(values(s.cond_name), conditions);
    QCOMPARE(values(s.answer), answers.split(u' '));
    QString directions;
    // A Stroop word reads R when it equals the red word and B otherwise. For the arrow tasks the
    // letter comes from the first character, which for Simon is the whole single-arrow stimulus.
    for (const QString& word : values(s.stimword)) {
        if (task == taskcode::stroop)
            directions += word == s.colorRedName ? QStringLiteral("R") : QStringLiteral("B");
        else
            directions += directionLetter(outerOf(word));
    }
    QCOMPARE(directions, stimulus);
}

void TrialTablesTest::fillLeavesSortKeysAlone_data()
{
    QTest::addColumn<QString>("task");
    QTest::newRow("Stroop") << taskcode::stroop;
    QTest::newRow("Flanker") << taskcode::flanker;
    QTest::newRow("Simon") << taskcode::simon;
}

void TrialTablesTest::fillLeavesSortKeysAlone()
{
    QFETCH(QString, task);
    ExperimentState s;
    // Sized without a fill, so randarray holds only what the test writes next.
    sizeBlockColumns(s, tableUpperBound(task));
    for (std::int64_t r = 0; r < s.randarray.size(); ++r)
        s.randarray[r] = 1000 + 7 * r;
    const auto keys = s.randarray.values();
    fillTable(s, task);
    QVERIFY(s.randarray.values() == keys);
}

void TrialTablesTest::fillAfterAnotherTaskLeavesOnlyTheNewTable_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // All nine ordered pairs, the same task twice included.
    const QStringList tasks{taskcode::stroop, taskcode::flanker, taskcode::simon};
    for (const QString& first : tasks) {
        for (const QString& second : tasks)
            QTest::addRow("%s then %s", qPrintable(first), qPrintable(second)) << first << second;
    }
}

void TrialTablesTest::fillAfterAnotherTaskLeavesOnlyTheNewTable()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    ExperimentState s;
    s.colorRedName = QStringLiteral("Red");
    s.colorBlueName = QStringLiteral("Blue");
    layTaskTable(s, first);
    // Writes into the records as an earlier block would; the later check asks only that the
    // records keep their size.
    s.data_condition[3] = QStringLiteral("earlier block");
    s.data_trial_rt[3] = 512.0;

    // A fresh state laid with the second task is the reference: laying it over s must match it
    // cell for cell, with nothing of the first table left.
    ExperimentState fresh;
    fresh.colorRedName = s.colorRedName;
    fresh.colorBlueName = s.colorBlueName;
    layTaskTable(fresh, second);

    layTaskTable(s, second);
    QCOMPARE(table(s), table(fresh));
    // randarray follows the new task's bound as well.
    QCOMPARE(s.randarray.size(), tableUpperBound(second) + 1);
    for (const auto& [name, size] : recordSizes(s)) {
        QVERIFY2(size == kRecordUpperBound + 1, qPrintable(name));
    }
}

void TrialTablesTest::fillRefusesColumnsOfTheWrongSize_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint64>("change");
    // Used only for its column names; its contents never matter.
    ExperimentState names;
    for (const QString& task : {taskcode::stroop, taskcode::flanker, taskcode::simon}) {
        for (auto* column : textColumns(names)) {
            // One row per task, text column and direction: that column one row short or one row
            // long.
            for (qint64 change : {qint64(-1), qint64(1)}) {
                QTest::addRow("%s %s %s", qPrintable(task), column->name(),
                              change < 0 ? "short" : "long")
                    << task << QString::fromLatin1(column->name()) << change;
            }
        }
    }
}

void TrialTablesTest::fillRefusesColumnsOfTheWrongSize()
{
    QFETCH(QString, task);
    QFETCH(QString, column);
    QFETCH(qint64, change);

    ExperimentState s;
    s.colorRedName = QStringLiteral("Red");
    s.colorBlueName = QStringLiteral("Blue");
    sizeBlockColumns(s, tableUpperBound(task));
    // Each cell gets its own "old name row" text, so a write by the refused fill would show in the
    // comparison.
    for (auto* c : textColumns(s)) {
        for (std::int64_t r = 0; r < c->size(); ++r)
            (*c)[r] = QStringLiteral("old %1 %2").arg(QLatin1String(c->name())).arg(r);
    }
    Column<QString>& odd = textColumn(s, column);
    // upperBound() + change makes the column one row shorter for -1 and one row longer for +1 than
    // the table the fill expects.
    odd.resizeToUpperBound(odd.upperBound() + change);
    const QList<QStringList> before = table(s);

    QString message;
    try {
        fillTable(s, task);
    } catch (const ColumnIndexError& e) {
        message = QString::fromStdString(e.what());
    }
    // The error must name the odd column. Because before holds every cell, the fill must check all
    // sizes before it writes anything.
    QVERIFY2(message.startsWith(column), qPrintable(message));
    QCOMPARE(table(s), before);
}

ZINTRA_TEST_MAIN(TrialTablesTest)
#include "test_trial_tables.moc"
