#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

// The characters that the tasks show whatever the language file holds: the
// arrows of the Flanker and Simon displays and the marks of the feedback
// strip. Without a font that has them they are drawn as nothing or as an
// empty box, while the trials are still scored and written.
struct TaskCharacter {
    char32_t code;
    QString role; // what it is on the screen
};
QList<TaskCharacter> taskCharacters();

// The characters among `characters` that text in `font` cannot draw. Qt
// draws a character that the font lacks from another installed font that
// has it, so one missing here is in no font that Qt can reach.
QList<TaskCharacter> undrawableCharacters(const QFont& font, const QList<TaskCharacter>& characters);

// The fault report for characters that cannot be drawn; none for none.
struct FaultText {
    QString what;
    QString why;
};
std::optional<FaultText> undrawableCharactersReport(const QList<TaskCharacter>& undrawable);

// Reports the task characters that text in `font` cannot draw, if any.
void reportUndrawableTaskCharacters(const QFont& font);
