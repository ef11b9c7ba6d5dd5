#include "data/block_file_name.h"

#include "app/experiment_state.h"

#include <QTime>

namespace {

// Characters that would move the file elsewhere, or that a file manager
// would not show as they are: the path separators, the C0 and C1 control
// characters with DEL, the line and paragraph separators, and the
// bidirectional controls (which can reverse how the rest of the name is
// shown).
bool isUnsafeInFileName(char16_t c)
{
    return c == u'/' || c == u'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029
           || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

// Length of the character starting at `i`: 2 for a surrogate pair, else 1.
qsizetype characterLength(const QString& text, qsizetype i)
{
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return pair ? 2 : 1;
}

// The identifier as it may stand in a file name: unsafe characters become
// "_", and it ends before the first character that would take it past
// `maxBytes` bytes of UTF-8.
QString fileNameIdentifier(const QString& subid, qsizetype maxBytes)
{
    QString result;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < subid.size();) {
        const qsizetype length = characterLength(subid, i);
        QString character = subid.mid(i, length);
        if (length == 1 && isUnsafeInFileName(character[0].unicode()))
            character = QStringLiteral("_");
        const qsizetype characterBytes = character.toUtf8().size();
        if (bytes + characterBytes > maxBytes)
            break;
        result += character;
        bytes += characterBytes;
        i += length;
    }
    return result;
}

QString copyPart(int copy)
{
    return copy > 1 ? u'_' + QString::number(copy) : QString();
}

} // namespace

std::optional<TaskNames> taskNames(const QString& testType)
{
    if (testType == taskcode::stroop)
        return TaskNames{QStringLiteral("STROOP-"), QStringLiteral("data-STROOP"), QStringLiteral("STROOP")};
    if (testType == taskcode::simon)
        return TaskNames{QStringLiteral("SIMON-"), QStringLiteral("data-SIMON"), QStringLiteral("SIMON")};
    if (testType == taskcode::flanker)
        return TaskNames{QStringLiteral("FLANKER-"), QStringLiteral("data-FLANKER"), QStringLiteral("FLANKER")};
    return std::nullopt;
}

QString blockFileName(const TaskNames& names, bool isPractice, const QString& subid,
                      const QTime& time, int copy)
{
    const QString head = (isPractice ? QStringLiteral("PRACTICE-") : QString()) + names.filePart;
    const QString tail = u'-' + QString::number(time.hour()) + QString::number(time.minute())
                         + QString::number(time.second());
    const QString extension = QStringLiteral(".csv");
    // The identifier gets what is left once the rest of the name and the
    // longest copy number have their room.
    const qsizetype fixedBytes = (head + tail + copyPart(kMaxFileCopy) + extension).toUtf8().size();
    const QString identifier = fileNameIdentifier(subid, qMax<qsizetype>(0, kMaxFileNameBytes - fixedBytes));
    return head + identifier + tail + copyPart(copy) + extension;
}

QString portableFileName(const QString& name)
{
    QString result = name;
    for (QChar& c : result) {
        if (QStringView(u":*?\"<>|").contains(c))
            c = u'_';
    }
    for (qsizetype i = result.size() - 1; i >= 0 && (result[i] == u'.' || result[i] == u' '); --i)
        result[i] = u'_';
    return result;
}
