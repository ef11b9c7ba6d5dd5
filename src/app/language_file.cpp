#include "app/language_file.h"

#include "app/main_window.h"
#include "screens/login_screen.h"
#include "toolkit/platform.h"
#include "toolkit/posix_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString namedResourcesFolderName(const QString& executableFilePath)
{
    QString base = QFileInfo(executableFilePath).fileName();
    if (base.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QStringLiteral(" Resources");
}

std::optional<QString> resourcesFolder(const QString& executableFilePath)
{
    const QDir dir = QFileInfo(executableFilePath).absoluteDir();
    const QString named = dir.filePath(namedResourcesFolderName(executableFilePath));
    if (QFileInfo(named).isDir())
        return named;
    const QString plain = dir.filePath(QStringLiteral("Resources"));
    if (QFileInfo(plain).isDir())
        return plain;
    return std::nullopt;
}

namespace {

using tk::systemReason;

// "1 MiB (1048576 bytes)", or "16 bytes" for a limit of no whole MiB.
QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return QStringLiteral("%1 MiB (%2 bytes)").arg(bytes / mebibyte).arg(bytes);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The bytes of the regular file at `path`, at most `limit` of them, or else
// `fault` says why not. The open does not wait for a writer on a FIFO, and
// the kind and size are checked on the opened descriptor, so a file swapped
// after an earlier look is caught; a file that grows while it is read, or
// whose size the system does not tell (as in /proc), is held to the limit by
// what the reads give.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, QString& fault)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = tk::retried([&] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        fault = QStringLiteral("it cannot be opened: %1").arg(systemReason(errno));
        return std::nullopt;
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        fault = QStringLiteral("it cannot be read: %1").arg(systemReason(errno));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        fault = QStringLiteral("it is not a regular file");
        return std::nullopt;
    }
    const QString tooLong = QStringLiteral("a language file may have at most %1 (a real one has a few kB), so it "
                                           "was not read")
                                .arg(sizeText(limit));
    if (status.st_size > limit) {
        fault = QStringLiteral("it is %1 bytes long; %2").arg(static_cast<qint64>(status.st_size)).arg(tooLong);
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        // One byte past the limit is enough to know that it is passed.
        const qint64 wanted = std::min<qint64>(sizeof buffer, limit + 1 - bytes.size());
        const ssize_t n = tk::retried([&] { return ::read(fd, buffer, static_cast<std::size_t>(wanted)); });
        if (n < 0) {
            fault = QStringLiteral("it cannot be read: %1").arg(systemReason(errno));
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
        if (bytes.size() > limit) {
            fault = QStringLiteral("it grew past %1 while it was read; %2").arg(sizeText(limit), tooLong);
            return std::nullopt;
        }
    }
}

// The names of the entities that the reader leaves unresolved: the external
// parsed ones (declared with SYSTEM or PUBLIC; an unparsed one, with NDATA,
// is an error when referenced), and every internal one whose value refers
// to one of those, however deep.
QStringList unresolvableEntities(const QXmlStreamEntityDeclarations& declarations)
{
    QStringList names;
    for (const QXmlStreamEntityDeclaration& d : declarations)
        if ((!d.systemId().isEmpty() || !d.publicId().isEmpty()) && d.notationName().isEmpty())
            names << d.name().toString();
    for (bool grown = !names.isEmpty(); grown;) {
        grown = false;
        for (const QXmlStreamEntityDeclaration& d : declarations) {
            const QString name = d.name().toString();
            if (names.contains(name) || !d.systemId().isEmpty() || !d.publicId().isEmpty())
                continue;
            for (const QString& unresolved : QStringList(names))
                if (d.value().contains(QLatin1Char('&') + unresolved + QLatin1Char(';'))) {
                    names << name;
                    grown = true;
                    break;
                }
        }
    }
    return names;
}

// The document decoded as the reader decodes it: by its byte order mark or
// the look of its first "<", else by its declared encoding, else as UTF-8.
// The reader's character offsets count in this text.
QString decodedLikeTheReader(const QByteArray& bytes, const QString& declaredEncoding)
{
    if (const auto byData = QStringConverter::encodingForData(bytes, u'<'))
        return QStringDecoder(*byData).decode(bytes);
    if (!declaredEncoding.isEmpty()) {
        QStringDecoder declared(declaredEncoding.toUtf8().constData());
        if (declared.isValid())
            return declared.decode(bytes);
    }
    return QStringDecoder(QStringConverter::Utf8).decode(bytes);
}

} // namespace

LanguageRead readLanguageEntries(const QString& filePath, qint64 sizeLimit)
{
    LanguageRead read;
    const std::optional<QByteArray> bytes = readRegularFile(filePath, sizeLimit, read.fault);
    if (!bytes)
        return read;

    // The whole file is read before anything is used: a file that is not
    // well-formed anywhere gives no text at all.
    struct Entry {
        bool hasText = false;
        QString text;
        bool hasMarkup = false;
        QStringList references; // unresolved, in its text
        // Where its text lies in the document, in the reader's character
        // offsets: from the end of its start tag up to the end of its
        // first element's start tag or of its own end tag.
        qint64 textStart = -1;
        qint64 textEnd = -1;
    };
    QList<Entry> entries;
    QStringList unresolvable; // declared entities that the reader leaves empty
    bool sawRoot = false;
    int depth = 0; // 1: directly inside the root
    // Inside an entry, before its first element: its character data so far
    // is its text.
    bool beforeElement = false;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            unresolvable = unresolvableEntities(xml.entityDeclarations());
            break;
        case QXmlStreamReader::StartElement:
            sawRoot = true;
            if (depth == 1) {
                entries.append(Entry{});
                entries.last().textStart = xml.characterOffset();
                beforeElement = true;
            } else if (depth == 2) {
                entries.last().hasMarkup = true;
                if (beforeElement) {
                    entries.last().hasText = true; // with no character data before it, the empty text
                    entries.last().textEnd = xml.characterOffset();
                    beforeElement = false;
                }
            }
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth == 1) {
                if (beforeElement)
                    entries.last().textEnd = xml.characterOffset();
                beforeElement = false;
            }
            break;
        case QXmlStreamReader::Characters:
            // Plain text, resolved references and CDATA sections alike;
            // text around a comment or a reference comes in pieces.
            if (depth == 1 && (xml.isCDATA() || !xml.isWhitespace())) {
                entries.append(Entry{}); // text directly in the root: an entry without a child
            } else if (depth == 2 && beforeElement) {
                entries.last().hasText = true;
                entries.last().text += xml.text();
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the document does not declare, where declarations
            // may lie outside it: it gives no text.
            if (depth == 2 && beforeElement) {
                entries.last().hasText = true;
                if (!entries.last().references.contains(xml.name()))
                    entries.last().references << xml.name().toString();
            }
            break;
        default:
            break; // comments, processing instructions, the declaration
        }
    }
    if (xml.hasError()) {
        read.fault = QStringLiteral("it is not well-formed XML (line %1, column %2: %3)")
                         .arg(xml.lineNumber())
                         .arg(xml.columnNumber())
                         .arg(xml.errorString());
        return read;
    }
    if (!sawRoot) {
        read.fault = QStringLiteral("it holds no element");
        return read;
    }
    QStringList unlocated; // unresolved entities whose entries cannot be told
    const auto addUnlocated = [&read, &unlocated] {
        for (const QString& name : unlocated)
            read.unresolvedReferences << UnresolvedReference{-1, name};
    };

    // A reference to an external entity gives no token at all: the reader
    // puts the empty text in its place. Such references are found in the
    // entries' own text as written.
    if (!unresolvable.isEmpty()) {
        const QString document = decodedLikeTheReader(*bytes, xml.documentEncoding().toString());
        auto endsATag = [&document](qint64 offset) {
            return offset > 0 && offset <= document.size() && document.at(offset - 1) == QLatin1Char('>');
        };
        const qsizetype count = std::min<qsizetype>(entries.size(), kLanguageEntries);
        for (qsizetype i = 0; i < count; ++i) {
            Entry& entry = entries[i];
            if (entry.textStart < 0 || entry.textEnd < 0)
                continue; // text directly in the root
            if (!endsATag(entry.textStart) || !endsATag(entry.textEnd)) {
                // Not decoded as the reader did: the entries cannot be told.
                unlocated = unresolvable;
                break;
            }
            const QStringView text = QStringView(document).sliced(entry.textStart, entry.textEnd - entry.textStart);
            for (const QString& name : unresolvable)
                if (text.contains(QLatin1Char('&') + name + QLatin1Char(';')) && !entry.references.contains(name)) {
                    entry.references << name;
                    entry.hasText = true;
                }
        }
    }

    for (int position = 0; position < kLanguageEntries; ++position) {
        if (position >= entries.size()) {
            read.fault = QStringLiteral("it has %1 entries; %2 are needed").arg(position).arg(kLanguageEntries);
            addUnlocated();
            return read;
        }
        const Entry& entry = entries.at(position);
        if (!entry.hasText) {
            read.fault = QStringLiteral("entry %1 has no text").arg(position);
            addUnlocated();
            return read;
        }
        read.texts << entry.text;
        if (entry.hasMarkup)
            read.markupEntries << position;
        for (const QString& name : entry.references)
            read.unresolvedReferences << UnresolvedReference{position, name};
    }
    addUnlocated();
    return read;
}

namespace {

// What the screens lack while the language file's texts are missing: the
// 21 language texts stay empty, only the eight captions have built-in texts.
const QString kWithoutTheTexts = QStringLiteral(
    "the colour words (the Stroop task's stimulus and option words), the captions of the buttons that lead "
    "from the instructions to each task and every instruction text and label stay empty, and the Flanker "
    "arrows show in red instead of blue, so the tasks cannot be run as meant; only the built-in English "
    "captions of the login, task and finish pages remain");

} // namespace

void start::readLanguageFile()
{
    const QString exe = tk::executableFilePath();
    const std::optional<QString> folder = resourcesFolder(exe);
    if (!folder) {
        tk::reportFault(QStringLiteral("The language file was not read"),
                        QStringLiteral("there is no resources folder beside %1 (looked for \"%2\" and "
                                       "\"Resources\"), so there is no language.xml: %3")
                            .arg(exe, namedResourcesFolderName(exe), kWithoutTheTexts));
        return;
    }
    const QString path = QDir(*folder).filePath(QStringLiteral("language.xml"));
    if (!QFileInfo::exists(path)) {
        tk::logNotice(QStringLiteral("no language file at %1: %2").arg(path, kWithoutTheTexts));
        return;
    }

    const LanguageRead read = readLanguageEntries(path);

    // Where each entry goes, by position; entries 3 and 4 fill two places.
    using Apply = std::function<void(const QString&)>;
    auto text = [](QString ExperimentState::*property) {
        return Apply([property](const QString& t) { start::instance().*property = t; });
    };
    const std::array<Apply, kLanguageEntries> destinations = {
        text(&ExperimentState::colorRedName),
        text(&ExperimentState::colorBlueName),
        Apply([](const QString& t) { start::instance().login_container1().button2().setCaption(t); }),
        Apply([](const QString& t) {
            start::instance().login_container1().button1().setCaption(t);
            start::instance().finBut().setCaption(t);
        }),
        Apply([](const QString& t) {
            start::instance().login_container1().Label1().setText(t);
            start::instance().login_container1().textfield2().setPlaceholderText(t);
        }),
        text(&ExperimentState::startPracPrompt),
        text(&ExperimentState::startTaskPrompt),
        text(&ExperimentState::startUnderstandPrompt),
        text(&ExperimentState::ReviewInstructionsPrompt),
        text(&ExperimentState::StroopTopInstructionLabel),
        text(&ExperimentState::StroopLeftInstructionLabel),
        text(&ExperimentState::StroopRightInstructionLabel),
        text(&ExperimentState::SimonTopInstructionLabel),
        text(&ExperimentState::SimonLeftInstructionLabel),
        text(&ExperimentState::SimonRightInstructionLabel),
        text(&ExperimentState::FlankerTopInstructionLabel),
        text(&ExperimentState::FlankerLeftInstructionLabel),
        text(&ExperimentState::FlankerRightInstructionLabel),
        text(&ExperimentState::StroopInstructions1),
        text(&ExperimentState::StroopInstructions2),
        text(&ExperimentState::SimonInstructions1),
        text(&ExperimentState::SimonInstructions2),
        text(&ExperimentState::FlankerInstructions1),
        text(&ExperimentState::FlankerInstructions2),
        Apply([this](const QString& t) { score_lbl2().setText(t); }),
        Apply([this](const QString& t) { score_lbl1().setText(t); }),
        Apply([this](const QString& t) { finMsg().setText(t); }),
    };
    for (int position = 0; position < read.texts.size(); ++position)
        destinations[static_cast<std::size_t>(position)](read.texts.at(position));

    if (!read.markupEntries.isEmpty()) {
        QStringList entries;
        for (int position : read.markupEntries)
            entries << QString::number(position);
        tk::reportFault(QStringLiteral("The language file %1 has markup in %2 %3")
                            .arg(path, read.markupEntries.size() == 1 ? QStringLiteral("entry") : QStringLiteral("entries"),
                                 entries.join(QStringLiteral(", "))),
                        QStringLiteral("texts are shown as plain text: of such an entry only its text before the "
                                       "first element is used; the element and what follows it are not shown"));
    }
    if (!read.unresolvedReferences.isEmpty()) {
        QList<int> positions;
        QStringList where;
        for (const UnresolvedReference& reference : read.unresolvedReferences) {
            if (reference.entry >= 0 && !positions.contains(reference.entry))
                positions << reference.entry;
            where << (reference.entry >= 0
                          ? QStringLiteral("&%1; in entry %2").arg(reference.name).arg(reference.entry)
                          : QStringLiteral("&%1; in an entry").arg(reference.name));
        }
        QStringList entries;
        for (int position : positions)
            entries << QString::number(position);
        const QString title =
            positions.isEmpty()
                ? QStringLiteral("The language file %1 has entity references it cannot resolve").arg(path)
                : QStringLiteral("The language file %1 has entity references it cannot resolve in %2 %3")
                      .arg(path, positions.size() == 1 ? QStringLiteral("entry") : QStringLiteral("entries"),
                           entries.join(QStringLiteral(", ")));
        tk::reportFault(title,
                        QStringLiteral("%1 %2 not shown: external entities and entities the file does not "
                                       "declare are not read, so each such reference is left out of its "
                                       "entry's text and the rest of the entry is shown; write the text into "
                                       "the entry itself")
                            .arg(where.join(QStringLiteral(", ")),
                                 where.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    }
    if (!read.fault.isEmpty()) {
        const int applied = static_cast<int>(read.texts.size());
        QString what;
        if (applied == 0)
            what = QStringLiteral("; none of its texts is used: ") + kWithoutTheTexts;
        else if (applied >= 24) // every language text, the login and finish-button captions
            what = QStringLiteral("; entries 0 to %1 were applied, the rest keep their built-in English "
                                  "captions").arg(applied - 1);
        else
            what = QStringLiteral("; entries 0 to %1 were applied; of the rest, the captions keep their "
                                  "built-in English texts and the texts of the tasks stay empty, so the tasks "
                                  "cannot be run as meant").arg(applied - 1);
        tk::reportFault(QStringLiteral("The language file %1 was not read whole").arg(path), read.fault + what);
    }
}
