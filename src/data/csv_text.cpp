/*
 * Turns a block's state into the lines of its CSV data file. BlockLines builds the fields that
 * every row shares once, in its constructor: DATE, TEST and SUBID before the record, and the final
 * score, the condition summary and CB after it. row() then puts one record's twelve fields between
 * them. The constructor and row() read record columns up to `trial`; missingRecordsFault tells
 * whether those columns hold that many entries.
 */
#include "data/csv_text.h"

#include "app/experiment_state.h"

#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <iterator>

namespace {

// There are 25 columns: 3 leading, 12 per record, 1 final score, 8 summary (a mean and a score for
// each of the four conditions in summaryConditionNames() order) and CB. BlockLines must produce
// them in this same order.
const char kHeader[] =
    "DATE,TEST,SUBID,TRIAL,CONDITION,STIMWORD,STIMWORDCOLOR,LEFTWORD,LEFTWORDCOLOR,"
    "RIGHTWORD,RIGHTWORDCOLOR,RESPONSE,RESP_ACC,RESP_RT,SCORE_AT_TRIAL,FINAL_SCORE,"
    "FullyCongruentRTmean,FullyCongruentScore,FullyIncongruentRTmean,FullyIncongruentScore,"
    "StimCongruentRespIncongruentRTmean,StimCongruentRespIncongruentScore,"
    "StimIncongruentRespCongruentRTmean,StimIncongruentRespCongruentScore,CB\n";

} // namespace

QString integerText(std::int64_t value)
{
    return QString::number(static_cast<qlonglong>(value));
}

QString realText(double value)
{
    // Infinities map to "NaN" as well, so every value that is not finite reads the same way.
    if (!std::isfinite(value))
        return QStringLiteral("NaN");
    // The longest fixed form of any double (a tiny negative one with 17
    // digits) takes 327 characters.
    char text[400];
    // With no precision given, std::to_chars gives the shortest form that reads back to the same
    // double; for example, 0.1 gives "0.1".
    const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed);
    // If the buffer were too small, the value becomes "NaN" rather than a cut-off number.
    if (ec != std::errc())
        return QStringLiteral("NaN");
    return QString::fromLatin1(text, end - text);
}

QString csvField(const QString& text)
{
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\r')
                        || text.contains(u'\n');
    if (!quoted)
        return text;
    QString inner = text;
    // Example: a"b,c becomes "a""b,c".
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString rowCount(std::int64_t rows)
{
    return integerText(rows) + (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

BlockLines::BlockLines(const ExperimentState& s, const QString& task, const QDate& date)
    : s_(s)
{
    // The DATE text follows the system locale's short format, and csvField quotes it if that
    // format contains a comma.
    leading_ = QStringList{
        csvField(QLocale::system().toString(date, QLocale::ShortFormat)),
        csvField(task),
        csvField(s.subid),
    }.join(u',');
    // The summary and the final score are the same for every row, so they are worked out once here
    // rather than in row().
    const ConditionSummary summary = conditionSummary(s);
    QStringList trailing{integerText(s.score)};
    for (const ConditionResult& c : summary.conditions) {
        trailing << realText(c.rtMean);
        trailing << integerText(c.score);
    }
    trailing << integerText(s.cb);
    trailing_ = trailing.join(u',');
}

QByteArray BlockLines::header()
{
    return QByteArray(kHeader);
}

QByteArray BlockLines::row(std::int64_t j) const
{
    // TRIAL to SCORE_AT_TRIAL of record j between the fields every row shares.
    const QString record = QStringList{
        integerText(j + 1),
        csvField(s_.data_condition[j]),
        csvField(s_.data_displayedword[j]),
        csvField(s_.data_displayedwordcolor[j]),
        csvField(s_.data_firstword[j]),
        csvField(s_.data_firstwordcolor[j]),
        csvField(s_.data_secondword[j]),
        csvField(s_.data_secondwordcolor[j]),
        csvField(s_.data_response[j]),
        integerText(s_.data_trial_acc[j]),
        realText(s_.data_trial_rt[j]),
        integerText(s_.data_trialScore[j]),
    }.join(u',');
    // The row is assembled as a QString and converted to UTF-8 only at the end, so non-Latin words
    // in the fields come out intact.
    return (leading_ + u',' + record + u',' + trailing_ + u'\n').toUtf8();
}

QString missingRecordsFault(const ExperimentState& s)
{
    // A negative count is reported before the columns are looked at.
    if (s.trial < 0)
        return QStringLiteral("The block's data cannot be written: its trial count %1 is negative.")
            .arg(s.trial);
    QString fault;
    s.forEachRecordColumn([&](const auto& column) {
        // Only the first short column visited is reported; later ones are ignored once `fault` is
        // set.
        if (fault.isEmpty() && column.size() < s.trial)
            fault = QStringLiteral("The block's data cannot be written: the record column %1 holds "
                                   "%2 entries for %3 trials.")
                        .arg(QString::fromLatin1(column.name())).arg(column.size()).arg(s.trial);
    });
    return fault;
}
