#include "app/language_file.h"

#include "app/main_window.h"
#include "screens/login_screen.h"
#include "toolkit/platform.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>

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

LanguageRead readLanguageEntries(const QString& filePath)
{
    LanguageRead read;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        read.fault = QStringLiteral("it cannot be opened: %1").arg(file.errorString());
        return read;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(&file, &message, &line, &column)) {
        read.fault = QStringLiteral("it is not well-formed XML (line %1, column %2: %3)")
                         .arg(line)
                         .arg(column)
                         .arg(message);
        return read;
    }
    const QDomElement root = document.documentElement();
    if (root.isNull()) {
        read.fault = QStringLiteral("it holds no element");
        return read;
    }
    QDomNode entry = root.firstChild();
    for (int position = 0; position < kLanguageEntries; ++position) {
        while (!entry.isNull() && (entry.isComment() || entry.isProcessingInstruction()))
            entry = entry.nextSibling();
        if (entry.isNull()) {
            read.fault = QStringLiteral("it has %1 entries; %2 are needed").arg(position).arg(kLanguageEntries);
            return read;
        }
        const QDomNode value = entry.firstChild();
        if (value.isNull()) {
            read.fault = QStringLiteral("entry %1 has no text").arg(position);
            return read;
        }
        read.texts << value.nodeValue();
        entry = entry.nextSibling();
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

    if (!read.fault.isEmpty())
        tk::reportFault(QStringLiteral("The language file %1 was not read whole").arg(path),
                        read.fault + QStringLiteral("; entries before the fault were applied, the rest keep their "
                                                    "built-in texts"));
}
