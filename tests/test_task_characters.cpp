// Whether the installed fonts can draw the arrows and marks that the tasks
// show, and the start-up report when they cannot. The fonts a process sees
// are set when it starts, so each font set is tried in a child run of this
// program's startUpReport with a fontconfig file of its own.

#include "app/main_window.h"
#include "app/task_characters.h"
#include "screens/stimulus_panel.h"
#include "screens/task_page.h"
#include "test_support.h"

#include <QProcess>

namespace {

// Code points, as in "140A 1405", that the child expects the report to
// name; unset: no report is expected.
const char* const kExpectedVariable = "ZINTRA_EXPECTED_UNDRAWABLE";

// Title of the font report. startUpReport uses it to pick that report out of every recorded
// message, so other start-up messages do not count as reports.
const QString kTitle = QStringLiteral("The tasks show characters that no installed font can draw");

// Upper-case hex, padded to at least four digits: 0x2713 gives "2713" and 0x41 gives "0041", while
// 0x10FFFD stays six digits. This is the form used after "U+" in the report and in
// kExpectedVariable.
QString codeText(char32_t code)
{
    return QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Where the Debian package fonts-dejavu-core puts its files.
QString dejaVuFile(const char* name)
{
    // The rows of startUpReportFollowsTheInstalledFonts check that each of these paths exists
    // before copying it, and fail with a hint to install the package.
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(name);
}

} // namespace

class TaskCharactersTest : public QObject {
    Q_OBJECT

private slots:
    // The order matters as well as the set: the indexes in reportNamesEveryUndrawableCharacter's
    // rows are 0 left arrow, 1 right arrow, 2 tick and 3 cross.
    void charactersAreTheOnesShown()
    {
        QStringList codes;
        for (const TaskCharacter& c : taskCharacters())
            codes << codeText(c.code);
        QCOMPARE(codes, (QStringList{"140A", "1405", "2713", "2717"}));
    }

    // An empty "why" means no report is expected. The rows cover one name, two names joined by
    // "and", and four names joined by commas with "and" before the last. Each name is written as
    // U+code, the character, and its role in parentheses, and "is"/"are" and "it"/"they" follow
    // the count.
    void reportNamesEveryUndrawableCharacter_data()
    {
        QTest::addColumn<QList<int>>("undrawable"); // indexes into taskCharacters()
        QTest::addColumn<QString>("why");
        QTest::newRow("none") << QList<int>{} << QString();
        QTest::newRow("one") << QList<int>{2}
                             << QStringLiteral("no installed font has U+2713 \u2713 (the tick of the feedback), so it "
                                               "is drawn as nothing or as an empty box while the trials are still "
                                               "scored and written; install the Debian package fonts-dejavu-core, "
                                               "whose DejaVu Sans has every character the tasks show, and start the "
                                               "program again");
        QTest::newRow("all four") << QList<int>{0, 1, 2, 3}
                                  << QStringLiteral("no installed font has U+140A \u140A (the left arrow of the "
                                                    "Flanker and Simon tasks), U+1405 \u1405 (the right arrow of the "
                                                    "Flanker and Simon tasks), U+2713 \u2713 (the tick of the "
                                                    "feedback) and U+2717 \u2717 (the cross of the feedback), so "
                                                    "they are drawn as nothing or as an empty box while the trials "
                                                    "are still scored and written; install the Debian package "
                                                    "fonts-dejavu-core, whose DejaVu Sans has every character the "
                                                    "tasks show, and start the program again");
        QTest::newRow("the arrows")
            << QList<int>{0, 1}
            << QStringLiteral("no installed font has U+140A \u140A (the left arrow of the Flanker and Simon tasks) "
                              "and U+1405 \u1405 (the right arrow of the Flanker and Simon tasks), so they are drawn as "
                              "nothing or as an empty box while the trials are still scored and written; install "
                              "the Debian package fonts-dejavu-core, whose DejaVu Sans has every character the tasks "
                              "show, and start the program again");
    }

    void reportNamesEveryUndrawableCharacter()
    {
        QFETCH(QList<int>, undrawable);
        QFETCH(QString, why);
        // Builds the undrawable list from the row's indexes, so row "the arrows" passes the left
        // and right arrows in that order.
        QList<TaskCharacter> characters;
        for (int i : undrawable)
            characters << taskCharacters().at(i);
        const auto report = undrawableCharactersReport(characters);
        // A report exists exactly when the row gives a reason, so the empty list yields no report.
        QCOMPARE(report.has_value(), !why.isEmpty());
        if (report) {
            QCOMPARE(report->what, kTitle);
            QCOMPARE(report->why, why);
        }
    }

    void drawableMeansInAnyInstalledFont()
    {
        // A private-use code point of the last plane is in no font.
        const QList<TaskCharacter> none{{0x10FFFD, QStringLiteral("nothing")}};
        // The font passed here is the application's default, so the check falls back across
        // installed fonts and still finds no face for this code point.
        QCOMPARE(undrawableCharacters(QApplication::font(), none).size(), 1);
        // DejaVu Serif has neither the arrows nor the marks, but text in it
        // draws them from DejaVu Sans.
        QFont serif(QStringLiteral("DejaVu Serif"));
        serif.setBold(true);
        // With merging off, only DejaVu Serif itself counts, so all four characters are
        // undrawable. With PreferDefault, Qt may borrow glyphs from DejaVu Sans, and none are.
        // undrawableCharacters follows the merging setting of the font it is given.
        serif.setStyleStrategy(QFont::NoFontMerging);
        QCOMPARE(undrawableCharacters(serif, taskCharacters()).size(), 4);
        serif.setStyleStrategy(QFont::PreferDefault);
        QCOMPARE(undrawableCharacters(serif, taskCharacters()).size(), 0);
    }

    // In the normal run: this machine's fonts draw every task character and
    // start-up reports nothing about them. In a child run: the report names
    // exactly the characters the parent expects.
    void startUpReport()
    {
        // The variable marks a child run even when it is empty: the DejaVu Sans rows set it to ""
        // and so expect no report.
        const bool child = qEnvironmentVariableIsSet(kExpectedVariable);
        const QStringList expected =
            qEnvironmentVariable(kExpectedVariable).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The report is made while the window opens, and the fixture's MessageRecorder catches it
        // instead of showing it.
        WindowFixture fixture;
        start& w = fixture.window();
        QVERIFY(w.isVisible());
        QList<tk::MessageRecord> reports;
        for (const tk::MessageRecord& m : fixture.messages.messages)
            if (m.title == kTitle)
                reports << m;
        if (expected.isEmpty()) {
            QCOMPARE(reports.size(), 0);
            if (!child) // the shipped language file reads cleanly too
                QCOMPARE(fixture.messages.messages.size(), size_t(0));
            return;
        }
        QCOMPARE(reports.size(), 1);
        // The report is recorded as non-modal.
        QVERIFY(!reports.front().modal);
        // Each character's "U+code" must appear exactly when the parent listed it. For example,
        // "140A 1405" needs U+140A and U+1405 in the text and U+2713 and U+2717 absent.
        for (const TaskCharacter& c : taskCharacters()) {
            const QString named = QStringLiteral("U+") + codeText(c.code);
            QCOMPARE(reports.front().text.contains(named), expected.contains(codeText(c.code)));
        }
        QVERIFY2(reports.front().text.contains(QStringLiteral("fonts-dejavu-core")), qPrintable(reports.front().text));
    }

    void startUpReportFollowsTheInstalledFonts_data()
    {
        // These are copied into a private folder, and the fontconfig file names only that folder.
        QTest::addColumn<QStringList>("fonts"); // the only font files the child sees
        QTest::addColumn<QString>("undrawable");
        QTest::newRow("no font at all") << QStringList{} << "140A 1405 2713 2717";
        QTest::newRow("a face with the marks but not the arrows")
            << QStringList{dejaVuFile("DejaVuSansMono.ttf"), dejaVuFile("DejaVuSansMono-Bold.ttf")} << "140A 1405";
        QTest::newRow("a face with neither") << QStringList{dejaVuFile("DejaVuSerif.ttf")} << "140A 1405 2713 2717";
        QTest::newRow("DejaVu Sans")
            << QStringList{dejaVuFile("DejaVuSans.ttf"), dejaVuFile("DejaVuSans-Bold.ttf")} << "";
        // DejaVu Serif lacks every character, so this row checks that the child falls back to a
        // second installed face.
        QTest::newRow("another face first, DejaVu Sans beside it")
            << QStringList{dejaVuFile("DejaVuSerif.ttf"), dejaVuFile("DejaVuSans.ttf")} << "";
    }

    void startUpReportFollowsTheInstalledFonts()
    {
        QFETCH(QStringList, fonts);
        QFETCH(QString, undrawable);
        QTemporaryDir dir;
        const QString fontDir = dir.filePath(QStringLiteral("fonts"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("fonts")));
        for (const QString& font : fonts) {
            QVERIFY2(QFile::exists(font), qPrintable(font + QStringLiteral(" is missing: install fonts-dejavu-core")));
            QVERIFY(QFile::copy(font, QDir(fontDir).filePath(QFileInfo(font).fileName())));
        }
        const QString config = dir.filePath(QStringLiteral("fonts.conf"));
        {
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The font folder and a private cache folder are the only ones listed. The paths are
            // HTML-escaped because they go into XML.
            file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>%1</dir>\n"
                                      "<cachedir>%2</cachedir>\n</fontconfig>\n")
                           .arg(fontDir.toHtmlEscaped(), dir.filePath(QStringLiteral("cache")).toHtmlEscaped())
                           .toUtf8());
        }

        // The child is this same test executable, running only startUpReport. FONTCONFIG_FILE
        // makes fontconfig read the private configuration.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        // The variable is always inserted, so the child knows it is a child even when no character
        // is expected to be undrawable.
        environment.insert(QLatin1String(kExpectedVariable), undrawable);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("startUpReport")});
        // Waits at most 120 seconds for the child to finish.
        QVERIFY(child.waitForFinished(120'000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        // Exit code 0 means every check in the child passed; on failure, the child's output is
        // shown.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out + err));
        // The same report on stderr, once.
        const QString line = QStringLiteral("zintra-task: ") + kTitle + QStringLiteral(": no installed font has ");
        QCOMPARE(err.count(line), undrawable.isEmpty() ? 0 : 1);
    }
};

// The child run enters through this same main, so it also gets the program's application object,
// and its argument "startUpReport" selects that one test function.
ZINTRA_TEST_MAIN(TaskCharactersTest)
#include "test_task_characters.moc"
