#include "app/language_file.h"

#include "app/main_window.h"
#include "screens/login_screen.h"
#include "toolkit/platform.h"
#include "toolkit/posix_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <array>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QString> resourcesFolder(const QString& executableFilePath)
{
    const QFileInfo exe(executableFilePath);
    QString base = exe.fileName();
    if (base.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    const QDir dir = exe.absoluteDir();
    const QString named = dir.filePath(base + QStringLiteral(" Resources"));
    if (QFileInfo(named).isDir())
        return named;
    const QString plain = dir.filePath(QStringLiteral("Resources"));
    if (QFileInfo(plain).isDir())
        return plain;
    return std::nullopt;
}

namespace {

using tk::systemReason;

// The bytes of the regular file at `path`, or else `fault` says why not.
// The open does not wait for a writer on a FIFO, and the kind is checked on
// the opened descriptor, so a file swapped after an earlier look is caught.
std::optional<QByteArray> readRegularFile(const QString& path, QString& fault)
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
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = tk::retried([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n < 0) {
            fault = QStringLiteral("it cannot be read: %1").arg(systemReason(errno));
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

} // namespace

LanguageRead readLanguageEntries(const QString& filePath)
{
    LanguageRead read;
    const std::optional<QByteArray> bytes = readRegularFile(filePath, read.fault);
    if (!bytes)
        return read;

    // The whole file is read before anything is used: a file that is not
    // well-formed anywhere gives no text at all.
    struct Entry {
        bool hasText = false;
        QString text;
        bool hasMarkup = false;
    };
    QList<Entry> entries;
    bool sawRoot = false;
    int depth = 0; // 1: directly inside the root
    // Inside an entry, before its first element: its character data so far
    // is its text.
    bool beforeElement = false;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            sawRoot = true;
            if (depth == 1) {
                entries.append(Entry{});
                beforeElement = true;
            } else if (depth == 2) {
                entries.last().hasMarkup = true;
                if (beforeElement) {
                    entries.last().hasText = true; // with no character data before it, the empty text
                    beforeElement = false;
                }
            }
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth == 1)
                beforeElement = false;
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
    for (int position = 0; position < kLanguageEntries; ++position) {
        if (position >= entries.size()) {
            read.fault = QStringLiteral("it has %1 entries; %2 are needed").arg(position).arg(kLanguageEntries);
            return read;
        }
        if (!entries.at(position).hasText) {
            read.fault = QStringLiteral("entry %1 has no text").arg(position);
            return read;
        }
        read.texts << entries.at(position).text;
        if (entries.at(position).hasMarkup)
            read.markupEntries << position;
    }
    return read;
}

void start::readLanguageFile()
{
    const QString exe = tk::executableFilePath();
    const std::optional<QString> folder = resourcesFolder(exe);
    if (!folder) {
        tk::reportFault(QStringLiteral("The language file was not read"),
                        QStringLiteral("there is no resources folder beside %1 (looked for \"%2 Resources\" and "
                                       "\"Resources\"); the screens keep their built-in captions")
                            .arg(exe, QFileInfo(exe).completeBaseName()));
        return;
    }
    const QString path = QDir(*folder).filePath(QStringLiteral("language.xml"));
    if (!QFileInfo::exists(path)) {
        tk::logNotice(QStringLiteral("no language file at %1; the screens keep their built-in captions").arg(path));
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
    if (!read.fault.isEmpty())
        tk::reportFault(QStringLiteral("The language file %1 was not read whole").arg(path),
                        read.fault + (read.texts.isEmpty()
                                          ? QStringLiteral("; none of its texts is used, the screens keep their "
                                                           "built-in texts")
                                          : QStringLiteral("; entries 0 to %1 were applied, the rest keep their "
                                                           "built-in texts").arg(read.texts.size() - 1)));
}
