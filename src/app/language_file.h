#pragma once

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <optional>

// The language file "language.xml" in the program's resources folder
// supplies 27 display texts by position.
inline constexpr int kLanguageEntries = 27;

// The most bytes a language file may have. A real one has a few kB; a file
// past this is refused before it is read, so that a huge or endless file
// cannot stall the start or exhaust the memory.
inline constexpr qint64 kLanguageFileSizeLimit = 1024 * 1024;

// The resources folder beside the executable: the folder named like the
// executable's file name (without a ".exe" ending) followed by " Resources"
// if it exists, else the folder "Resources" if it exists, else none.
std::optional<QString> resourcesFolder(const QString& executableFilePath);
// The name of the first of those folders ("zintra-task Resources").
QString namedResourcesFolderName(const QString& executableFilePath);

// What reading a language file gave: the texts of entries 0, 1, … up to the
// first fault, and the fault, if any. Only a regular file is read: any
// other kind (a folder, a FIFO, a device) is a fault and gives no text, and
// a FIFO is not waited on. The document's root is its first element (a
// leading XML declaration or comment is not the root). Entries
// are the root's children by position: its elements, and any text that is
// not white space (which, having no text of its own, is a fault). Comments
// and processing instructions are passed over, outside and inside entries.
// An entry's text is all its character data from its start up to its first
// element or its end: plain text, resolved entity and character references
// and CDATA sections (as text), joined as written, blanks and line breaks
// included; a comment or processing instruction inside it neither ends nor
// adds to it. An entry that starts with an element gives the empty text;
// an entry with neither character data nor an element (empty, or holding
// only comments) is a fault. Texts past entry 26 are ignored.
// An entry holding markup (an element among its children) keeps that rule:
// only its text before the first element is used. Such entries are listed,
// so that a translator learns that part of the entry is not shown.
// A reference the reader cannot resolve (to an external entity, or to an
// entity the document does not declare when its declarations are partly
// outside it) adds nothing to the text, and the text goes on after it; an
// entry that starts with one has the empty text so far. Such references in
// an entry's text are listed too. A file of more than `sizeLimit` bytes,
// by its size or by what a read gives, is a fault and gives no text.
struct UnresolvedReference {
    int entry;    // position among `texts`; -1 should the entry not be found
    QString name; // the entity's name, without "&" and ";"
};
struct LanguageRead {
    QStringList texts;
    QString fault;            // empty when all 27 texts were read
    QList<int> markupEntries; // positions among `texts` of entries holding markup
    QList<UnresolvedReference> unresolvedReferences; // in entry order, -1 last
};
LanguageRead readLanguageEntries(const QString& filePath, qint64 sizeLimit = kLanguageFileSizeLimit);
