/*
 * Checks that shuffleTable moves whole rows of the trial table, so each row keeps all eight text
 * cells and its own key, and ends with them in ascending key order. It reseeds its key source once
 * per call, then draws one key per row. When the columns differ in size it refuses the whole table
 * before reseeding or drawing. RecordingKeys feeds scripted keys and logs every reseed and draw,
 * and InjectedSource or setSortKeySourceForTests swaps out the shared sortKeySource(). Rows are
 * flattened into strings so that contents and key pairings can be compared whatever their order.
 * answerFollowsRule rechecks after the move that each row's answer still names the option the
 * task's rule makes correct.
 */
#include "test_support.h"

#include "trials/shuffle.h"
#include "trials/trial_tables.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// A source that hands out a fixed sequence of keys and logs every call:
// 'S' for a reseed, 'n' for a key.
class RecordingKeys final : public SortKeySource {
public:
    // The script defaults to empty, in which case every draw returns 0.
    explicit RecordingKeys(QList<qint64> script = {}) : script_(std::move(script)) {}
    void reseed() override { log += u'S'; }
    // Returns the scripted key for this draw's index, or 0 once the script has run out. Every call
    // adds 'n' to the log, whether or not it is in range.
    std::int64_t next() override
    {
        const qsizetype i = draws++;
        log += u'n';
        return i < script_.size() ? script_[i] : 0;
    }
    QString log;
    qsizetype draws = 0;

private:
    QList<qint64> script_;
};

// Puts a source in place of the shared one while it lives.
class InjectedSource {
public:
    // Installs the source for its own lifetime only. The destructor passes nullptr to bring the
    // shared source back, and copying is deleted so that this restore happens only once.
    explicit InjectedSource(SortKeySource* source) { setSortKeySourceForTests(source); }
    ~InjectedSource() { setSortKeySourceForTests(nullptr); }
    InjectedSource(const InjectedSource&) = delete;
    InjectedSource& operator=(const InjectedSource&) = delete;
};

// Lists the eight text columns in one fixed order. The index into this array is what pairs the
// before and after snapshots in columnsOfDifferentSizesAreRefused.
std::array<Column<QString>*, 8> textColumns(ExperimentState& s)
{
    return {&s.cond_name, &s.stimword, &s.stimcolor, &s.resp1word,
            &s.resp1color, &s.resp2word, &s.resp2color, &s.answer};
}

std::array<const Column<QString>*, 8> textColumns(const ExperimentState& s)
{
    return {&s.cond_name, &s.stimword, &s.stimcolor, &s.resp1word,
            &s.resp1color, &s.resp2word, &s.resp2color, &s.answer};
}

// Joins a row's eight cells with U+001F into one string, so that a whole row can be compared or
// looked up as a single value.
QString rowOf(const ExperimentState& s, std::int64_t row)
{
    QStringList cells;
    for (auto* column : textColumns(s))
        cells << (*column)[row];
    return cells.join(QChar(0x1f));
}

QStringList rows(const ExperimentState& s)
{
    QStringList out;
    for (std::int64_t r = 0; r < s.randarray.size(); ++r)
        out << rowOf(s, r);
    return out;
}

// Each row with the key it carries, as a sorted list: equal lists mean the
// same rows with the same keys, whatever their order.
QStringList keyedRows(const ExperimentState& s, const std::vector<std::int64_t>& keys)
{
    QStringList out;
    for (std::int64_t r = 0; r < s.randarray.size(); ++r)
        out << QStringLiteral("%1|%2").arg(keys[static_cast<std::size_t>(r)], 3, 10, QChar(u'0')).arg(rowOf(s, r));
    out.sort();
    return out;
}

void layTaskTable(ExperimentState& s, const QString& task)
{
    // The colour names are set before the table is filled. Any task code other than stroop or
    // flanker lays the Simon table.
    s.colorRedName = QStringLiteral("Red");
    s.colorBlueName = QStringLiteral("Blue");
    if (task == taskcode::stroop) {
        sizeBlockColumns(s, kStroopTableUpperBound);
        fillStroopTable(s);
    } else if (task == taskcode::flanker) {
        sizeBlockColumns(s, kFlankerTableUpperBound);
        fillFlankerTable(s);
    } else {
        sizeBlockColumns(s, kSimonTableUpperBound);
        fillSimonTable(s);
    }
}

// The text of the option a row's answer must name.
QString correctOption(const ExperimentState& s, const QString& task, std::int64_t r)
{
    if (task == taskcode::stroop) // the word naming the ink
        return s.stimcolor[r];
    if (task == taskcode::flanker) // centre arrow pointing where the flankers point
        return s.resp1word[r][2] == s.stimword[r][0] ? s.resp1word[r] : s.resp2word[r];
    // Simon: the arrow's direction
    return s.stimword[r] == QString(QChar(0x1405)) ? QStringLiteral("RIGHT") : QStringLiteral("LEFT");
}

// Whether the answer of a row still names its correct option.
bool answerFollowsRule(const ExperimentState& s, const QString& task, std::int64_t r)
{
    // True only when exactly one of the two options equals the correct text and the answer names
    // that one, "R1" for the first and "R2" for the second. If both options match, or neither
    // does, the row fails.
    const QString correct = correctOption(s, task, r);
    const bool first = s.resp1word[r] == correct;
    const bool second = s.resp2word[r] == correct;
    return first != second && s.answer[r] == (first ? u"R1" : u"R2");
}

} // namespace

class ShuffleTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function, so that a failing test cannot leave a scripted source
    // installed for the next one.
    void cleanup() { setSortKeySourceForTests(nullptr); }

    void realSourceDrawsEveryKeyFromZeroToHundred();
    void injectedSourceTakesThePlaceOfTheRealOne();

    void shuffleSortsWholeRowsByKey_data();
    void shuffleSortsWholeRowsByKey();

    void oneKeyPerRowOfTheTableAsItStands_data();
    void oneKeyPerRowOfTheTableAsItStands();

    void columnsOfDifferentSizesAreRefused_data();
    void columnsOfDifferentSizesAreRefused();

    void shuffleTouchesOnlyTheTable();
    void realSourceGivesANewOrderEachTime();
};

void ShuffleTest::realSourceDrawsEveryKeyFromZeroToHundred()
{
    // Passing nullptr puts the real source back before it is sampled. Reseeding every 1000 draws
    // also covers draws that come just after a reseed.
    setSortKeySourceForTests(nullptr);
    SortKeySource& keys = sortKeySource();
    constexpr int draws = 20000;
    std::array<int, 101> seen{};
    for (int i = 0; i < draws; ++i) {
        if (i % 1000 == 0)
            keys.reseed();
        const std::int64_t key = keys.next();
        if (key < 0 || key > 100)
            QFAIL(qPrintable(QStringLiteral("key %1 outside 0..100").arg(key)));
        // The key was checked to lie in 0..100 above, so it is a valid index into the 101
        // counters.
        ++seen[static_cast<std::size_t>(key)];
    }
    QVERIFY2(seen[0] > 0, "0 never drawn");
    QVERIFY2(seen[100] > 0, "100 never drawn");
    // Every key turns up about as often as the others (expected about 198
    // each; the bounds are more than seven standard deviations away).
    for (std::size_t key = 0; key < seen.size(); ++key) {
        QVERIFY2(seen[key] > 95 && seen[key] < 300,
                 qPrintable(QStringLiteral("key %1 drawn %2 times").arg(key).arg(seen[key])));
    }
}

void ShuffleTest::injectedSourceTakesThePlaceOfTheRealOne()
{
    // The Simon table has 8 rows, so one shuffle is expected to log a single 'S' followed by 8
    // 'n'.
    RecordingKeys scripted({5, 4, 3, 2, 1, 0, 9, 8});
    {
        InjectedSource injected(&scripted);
        QCOMPARE(&sortKeySource(), static_cast<SortKeySource*>(&scripted));
        ExperimentState s;
        layTaskTable(s, taskcode::simon);
        shuffleTable(s, sortKeySource());
        QCOMPARE(scripted.log, QStringLiteral("Snnnnnnnn"));
    }
    // Once InjectedSource has gone out of scope, the shared source is another object again, and
    // its keys lie within 0..100.
    QVERIFY(&sortKeySource() != static_cast<SortKeySource*>(&scripted));
    const std::int64_t key = sortKeySource().next();
    QVERIFY(key >= 0 && key <= 100);
}

void ShuffleTest::shuffleSortsWholeRowsByKey_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QList<qint64>>("script");
    // Each script has 16 keys, enough for the largest table. The Simon table uses only the first
    // 8. The six scripts across three tasks make 18 data rows.
    const QList<std::pair<const char*, QList<qint64>>> scripts{
        {"descending", {100, 90, 80, 70, 60, 50, 45, 40, 35, 30, 25, 20, 15, 10, 5, 0}},
        {"ascending", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"scattered", {57, 3, 100, 21, 88, 0, 64, 12, 45, 99, 7, 33, 76, 50, 28, 91}},
        {"ties", {3, 1, 3, 1, 2, 2, 100, 0, 100, 0, 3, 1, 2, 0, 100, 3}},
        {"all equal", QList<qint64>(16, 42)},
        {"range ends only", {100, 0, 100, 0, 0, 100, 0, 100, 100, 100, 0, 0, 100, 0, 0, 100}},
    };
    for (const QString& task : {taskcode::stroop, taskcode::flanker, taskcode::simon}) {
        for (const auto& [name, script] : scripts)
            QTest::addRow("%s %s", qPrintable(task), name) << task << script;
    }
}

void ShuffleTest::shuffleSortsWholeRowsByKey()
{
    QFETCH(QString, task);
    QFETCH(QList<qint64>, script);

    ExperimentState s;
    layTaskTable(s, task);
    const std::int64_t n = s.randarray.size();
    // Key i is paired with row i because the log shows that draws happen in row order. With
    // "descending" on Simon, rows 0 to 7 get 100, 90, …, 45.
    const std::vector<std::int64_t> keysByRow(script.begin(), script.begin() + n);
    const QStringList before = keyedRows(s, keysByRow);

    RecordingKeys keys(script);
    shuffleTable(s, keys);

    QCOMPARE(keys.log, QStringLiteral("S") + QString(n, u'n'));
    for (auto* column : textColumns(s))
        QCOMPARE(column->size(), n);
    QCOMPARE(s.randarray.size(), n);
    // After the shuffle, randarray holds the drawn keys in ascending order.
    QVERIFY(std::is_sorted(s.randarray.values().begin(), s.randarray.values().end()));
    // Every row still carries the key drawn for it and all its own cells.
    QCOMPARE(keyedRows(s, s.randarray.values()), before);
    for (std::int64_t r = 0; r < n; ++r)
        QVERIFY2(answerFollowsRule(s, task, r), qPrintable(rowOf(s, r)));
}

void ShuffleTest::oneKeyPerRowOfTheTableAsItStands_data()
{
    QTest::addColumn<QString>("table");     // task whose table is laid; "" for blank rows
    QTest::addColumn<qint64>("upperBound"); // for blank rows
    QTest::addColumn<QString>("taskCode");  // what test_type says
    QTest::addColumn<qint64>("rows");
    // The number of keys follows the table actually laid, not test_type. A Simon table under a
    // Stroop code still takes 8 keys.
    QTest::newRow("Simon table") << taskcode::simon << qint64(0) << taskcode::simon << qint64(8);
    QTest::newRow("Stroop table") << taskcode::stroop << qint64(0) << taskcode::stroop << qint64(16);
    QTest::newRow("Flanker table") << taskcode::flanker << qint64(0) << taskcode::flanker << qint64(16);
    QTest::newRow("Simon table, Stroop code") << taskcode::simon << qint64(0) << taskcode::stroop << qint64(8);
    QTest::newRow("Stroop table, Simon code") << taskcode::stroop << qint64(0) << taskcode::simon << qint64(16);
    // sizeBlockColumns with an upper bound u gives u + 1 blank rows: 4 gives 5, 0 gives 1 and -1
    // gives none.
    QTest::newRow("five blank rows") << "" << qint64(4) << taskcode::flanker << qint64(5);
    QTest::newRow("one blank row") << "" << qint64(0) << taskcode::simon << qint64(1);
    QTest::newRow("no rows") << "" << qint64(-1) << taskcode::stroop << qint64(0);
}

void ShuffleTest::oneKeyPerRowOfTheTableAsItStands()
{
    QFETCH(QString, table);
    QFETCH(qint64, upperBound);
    QFETCH(QString, taskCode);
    QFETCH(qint64, rows);

    ExperimentState s;
    if (table.isEmpty())
        sizeBlockColumns(s, upperBound);
    else
        layTaskTable(s, table);
    s.test_type = taskCode;

    // Three shuffles in a row: each reseeds once, then draws one key a row.
    RecordingKeys keys(QList<qint64>(64, 7));
    for (int i = 0; i < 3; ++i)
        shuffleTable(s, keys);
    const QString oneShuffle = QStringLiteral("S") + QString(rows, u'n');
    // For the Simon table this is "S" followed by eight 'n', written three times over.
    QCOMPARE(keys.log, oneShuffle.repeated(3));
    QCOMPARE(s.randarray.size(), rows);
}

void ShuffleTest::columnsOfDifferentSizesAreRefused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint64>("newSize");
    ExperimentState names;
    QStringList columns;
    for (auto* c : textColumns(names))
        columns << QString::fromLatin1(c->name());
    columns << QStringLiteral("randarray");
    for (const QString& column : columns) {
        // Against the Stroop table's 16 rows, sizes 15, 17 and 0 are one short, one long and
        // empty. Every text column and randarray gets each case.
        QTest::addRow("%s one short", qPrintable(column)) << column << qint64(15);
        QTest::addRow("%s one long", qPrintable(column)) << column << qint64(17);
        QTest::addRow("%s empty", qPrintable(column)) << column << qint64(0);
    }
}

void ShuffleTest::columnsOfDifferentSizesAreRefused()
{
    QFETCH(QString, column);
    QFETCH(qint64, newSize);

    ExperimentState s;
    layTaskTable(s, taskcode::stroop);
    for (std::int64_t r = 0; r < s.randarray.size(); ++r)
        s.randarray[r] = 90 - r;
    if (column == u"randarray") {
        // resizeToUpperBound takes the last index, so newSize - 1 leaves newSize rows: 15 gives an
        // upper bound of 14.
        s.randarray.resizeToUpperBound(newSize - 1);
    } else {
        for (auto* c : textColumns(s)) {
            if (column == QLatin1String(c->name()))
                c->resizeToUpperBound(newSize - 1);
        }
    }
    std::array<std::vector<QString>, 8> textsBefore;
    for (std::size_t i = 0; i < textsBefore.size(); ++i)
        textsBefore[i] = textColumns(s)[i]->values();
    const std::vector<std::int64_t> keysBefore = s.randarray.values();

    RecordingKeys keys(QList<qint64>(32, 1));
    QString message;
    try {
        shuffleTable(s, keys);
    } catch (const ColumnIndexError& e) {
        message = QString::fromStdString(e.what());
    }
    QVERIFY2(!message.isEmpty(), "no ColumnIndexError");
    // The message has to name the resized column and its size, for example "stimword 15".
    QVERIFY2(message.contains(QStringLiteral("%1 %2").arg(column).arg(newSize)), qPrintable(message));
    // An empty log shows that the size check comes before the reseed and before any draw.
    QCOMPARE(keys.log, QString());
    for (std::size_t i = 0; i < textsBefore.size(); ++i)
        QVERIFY2(textColumns(s)[i]->values() == textsBefore[i], textColumns(s)[i]->name());
    QVERIFY(s.randarray.values() == keysBefore);
}

void ShuffleTest::shuffleTouchesOnlyTheTable()
{
    ExperimentState s;
    layTaskTable(s, taskcode::flanker);
    // Fills the state outside the table, including one row of recorded data, so that any write
    // there by the shuffle would show up.
    s.subid = QStringLiteral("P07");
    s.test_type = taskcode::flanker;
    s.is_prac = true;
    s.counter = 5;
    s.trial = 3;
    s.score = -2;
    s.countdown = 2;
    s.taskcountdown = 41;
    s.data_condition[0] = QStringLiteral("FullyCongruent");
    s.data_displayedword[0] = kArrowsRight;
    s.data_response[0] = QStringLiteral("R1");
    s.data_trial_rt[0] = 432.5;
    s.data_trial_acc[0] = 1;
    s.data_trialScore[0] = 1;
    const ExperimentState before = s;

    // Descending keys 15 to 0 put the 16 Flanker rows in exact reverse order, which makes the
    // row-by-row check below possible.
    RecordingKeys keys({15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    shuffleTable(s, keys);

    QCOMPARE(s.subid, before.subid);
    QCOMPARE(s.test_type, before.test_type);
    QCOMPARE(s.is_prac, before.is_prac);
    QCOMPARE(s.counter, before.counter);
    QCOMPARE(s.trial, before.trial);
    QCOMPARE(s.score, before.score);
    QCOMPARE(s.countdown, before.countdown);
    QCOMPARE(s.taskcountdown, before.taskcountdown);
    QCOMPARE(s.colorRedName, before.colorRedName);
    QCOMPARE(s.colorBlueName, before.colorBlueName);
    QVERIFY(s.data_condition.values() == before.data_condition.values());
    QVERIFY(s.data_displayedword.values() == before.data_displayedword.values());
    QVERIFY(s.data_displayedwordcolor.values() == before.data_displayedwordcolor.values());
    QVERIFY(s.data_firstword.values() == before.data_firstword.values());
    QVERIFY(s.data_firstwordcolor.values() == before.data_firstwordcolor.values());
    QVERIFY(s.data_secondword.values() == before.data_secondword.values());
    QVERIFY(s.data_secondwordcolor.values() == before.data_secondwordcolor.values());
    QVERIFY(s.data_response.values() == before.data_response.values());
    QVERIFY(s.data_trial_acc.values() == before.data_trial_acc.values());
    QVERIFY(s.data_trial_rt.values() == before.data_trial_rt.values());
    QVERIFY(s.data_trialScore.values() == before.data_trialScore.values());
    // The table itself was reversed, so the shuffle did run.
    for (std::int64_t r = 0; r < 16; ++r)
        QCOMPARE(rowOf(s, r), rowOf(before, 15 - r));
}

void ShuffleTest::realSourceGivesANewOrderEachTime()
{
    setSortKeySourceForTests(nullptr);
    ExperimentState original;
    layTaskTable(original, taskcode::stroop);
    const QStringList unshuffled = rows(original);

    // Twenty shuffles of sixteen rows: a repeated order would mean the source
    // repeats itself (two equal orders by chance: far below one in a billion).
    QSet<QString> orders;
    // Each order is written as the row's index in the unshuffled table, so two shuffles count as
    // equal only when every position holds the same row.
    for (int i = 0; i < 20; ++i) {
        ExperimentState s = original;
        shuffleTable(s, sortKeySource());
        QStringList order;
        for (const QString& row : rows(s))
            order << QString::number(unshuffled.indexOf(row));
        orders.insert(order.join(u','));
    }
    QCOMPARE(orders.size(), 20);
}

ZINTRA_TEST_MAIN(ShuffleTest)
#include "test_shuffle.moc"
