/*
 * Lists the arrow and feedback characters that the tasks show, finds those that the given font's
 * metrics cannot draw, and turns them into a fault text. reportUndrawableTaskCharacters chains
 * these three steps and passes the text to tk::reportFault. When every character can be drawn, no
 * report is made.
 */
#include "app/task_characters.h"

#include "screens/feedback_strip.h"
#include "toolkit/platform.h"
#include "trials/trial_tables.h"

#include <QFontMetrics>
#include <QStringList>

namespace {
// Only the first code point counts. When the string is empty, value(0) yields 0 rather than
// failing.
char32_t codeOf(const QString& character)
{
    return character.toUcs4().value(0);
}
} // namespace

QList<TaskCharacter> taskCharacters()
{
    return {
        {codeOf(kArrowLeft), QStringLiteral("the left arrow of the Flanker and Simon tasks")},
        {codeOf(kArrowRight), QStringLiteral("the right arrow of the Flanker and Simon tasks")},
        {codeOf(kTickMark), QStringLiteral("the tick of the feedback")},
        {codeOf(kCrossMark), QStringLiteral("the cross of the feedback")},
    };
}

QList<TaskCharacter> undrawableCharacters(const QFont& font, const QList<TaskCharacter>& characters)
{
    // The metrics of a font that merges (the default) answer for every
    // font that its fallback reaches, not only for the font itself.
    const QFontMetrics metrics(font);
    QList<TaskCharacter> undrawable;
    for (const TaskCharacter& c : characters)
        if (!metrics.inFontUcs4(c.code))
            undrawable << c;
    return undrawable;
}

std::optional<FaultText> undrawableCharactersReport(const QList<TaskCharacter>& undrawable)
{
    if (undrawable.isEmpty())
        return std::nullopt;
    QStringList named;
    for (const TaskCharacter& c : undrawable)
        named << QStringLiteral("U+%1 %2 (%3)")
                     .arg(QString::number(static_cast<uint>(c.code), 16).toUpper().rightJustified(4, QLatin1Char('0')),
                          QString::fromUcs4(&c.code, 1), c.role);
    return FaultText{
        QStringLiteral("The tasks show characters that no installed font can draw"),
        QStringLiteral("no installed font has %1, so %2 drawn as nothing or as an empty box while the trials are "
                       "still scored and written; install the Debian package fonts-dejavu-core, whose DejaVu Sans "
                       "has every character the tasks show, and start the program again")
            .arg(named.size() == 1 ? named.front()
                                   : named.mid(0, named.size() - 1).join(QStringLiteral(", ")) +
                                         QStringLiteral(" and ") + named.back(),
                 undrawable.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"))};
}

void reportUndrawableTaskCharacters(const QFont& font)
{
    if (const auto report = undrawableCharactersReport(undrawableCharacters(font, taskCharacters())))
        tk::reportFault(report->what, report->why);
}
