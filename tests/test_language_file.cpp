// Where the language file is looked for, how it is read, and where each of
// its 27 texts ends up.

#include "app/language_file.h"
#include "app/main_window.h"
#include "screens/login_screen.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTemporaryFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Writes `content` to `path`, replacing what was there. A failed open or short write records a
// test failure and returns from this helper only, so the calling test goes on and fails at its own
// later checks.
void writeFile(const QString& path, const QByteArray& content)
{
    // The QFile closes when it goes out of scope, so the bytes are on disk before the reader under
    // test opens the path.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // write() returns the number of bytes written, so a partial write fails here rather than
    // leaving a truncated file to be read.
    QCOMPARE(file.write(content), content.size());
}

// Runs `read`. Should it still run after ten seconds, waiting for a writer
// on the FIFO at `fifo`, a writer opens and closes the FIFO, so that the
// reader goes on with an empty file. Returns whether that was needed: a
// read that waits fails its test instead of hanging it.
bool neededRelease(const QString& fifo, const std::function<void()>& read)
{
    // Set only by the guard thread and read after join(), so the returned value is final.
    std::atomic<bool> released = false;
    // The FIFO name is encoded to bytes once and captured by value, so the guard thread needs
    // nothing from the caller but the flag.
    std::jthread guard([&released, name = QFile::encodeName(fifo)](std::stop_token stop) {
        // The mutex and condition variable are local and nobody notifies them. The wait ends only
        // when the stop token is requested or the ten seconds pass.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate always returns false, so a spurious wakeup waits again instead of ending
        // the guard early.
        wake.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
        // A stop here means `read` returned within the ten seconds and the FIFO needs no writer.
        if (stop.stop_requested())
            return;
        // Set before the open, so the test fails on the wait even if the open below does not
        // succeed.
        released = true;
        // A non-blocking write-only open of a FIFO succeeds only if a reader has it open. That
        // frees a reader blocked in its own open, and the close that follows gives it end of file,
        // so it reads an empty file.
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    // Runs on the calling thread. If it blocks on the FIFO, only the guard's open can free it.
    read();
    // Wakes the guard's wait at once, so a read that returned quickly does not cost ten seconds.
    guard.request_stop();
    // After join the guard has either returned or finished its open and close, so `released` can
    // no longer change.
    guard.join();
    return released;
}

// What is written to stderr while it lives; text() ends the capture.
class StderrCapture {
public:
    // Points file descriptor 2 at a temporary file until text() or the destructor puts the saved
    // descriptor back.
    StderrCapture()
    {
        // QTemporaryFile::open creates the file. Without it there is nowhere to send stderr, so
        // the run stops.
        if (!file_.open())
            qFatal("cannot make a file for stderr");
        // Flushes output written before the capture, so it goes to the real stderr and not into
        // the captured text.
        std::fflush(stderr);
        // Keeps a copy of the original stderr descriptor so restore() can put it back.
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    // Undoes the redirection even when text() was never called, so later tests write to the real
    // stderr.
    ~StderrCapture() { restore(); }
    // Returns everything written to descriptor 2 since construction. It restores first, so
    // buffered output lands in the file before it is read.
    QString text()
    {
        // Ends the capture, so anything written from here on goes to the real stderr.
        restore();
        return QString::fromUtf8(readBytes(file_.fileName()));
    }

private:
    // May be called more than once: after the first call `saved_` is -1 and it returns at once.
    void restore()
    {
        if (saved_ < 0)
            return;
        // Flushes text written during the capture while descriptor 2 still points at the file.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        // Marks the capture as ended, so the destructor after text() does nothing.
        saved_ = -1;
    }
    // Stays open for the whole capture. QTemporaryFile removes the file when the capture is
    // destroyed.
    QTemporaryFile file_;
    // -1 while no capture is active.
    int saved_ = -1;
};

// A well-formed language file of all 27 texts, padded with blanks after its
// root to exactly `size` bytes.
QByteArray languageXmlOfSize(qint64 size)
{
    // `size` must be at least the length of this unpadded file.
    QByteArray xml = languageXml(distinctLanguageTexts());
    // Blanks after the closing root tag are allowed white space in XML, so the file stays well
    // formed at any padded size.
    xml.append(QByteArray(size - xml.size(), ' '));
    return xml;
}

// Each listed reference as "entry:name".
QStringList referenceList(const LanguageRead& read)
{
    // Formats each reference left unresolved. For example, entry 5 naming `ext` gives "5:ext", in
    // the order the read listed them.
    QStringList list;
    for (const UnresolvedReference& r : read.unresolvedReferences)
        list << QStringLiteral("%1:%2").arg(r.entry).arg(r.name);
    return list;
}

// The sentence every report of missing language texts must carry.
const QString kTasksCannotRun = QStringLiteral("so the tasks cannot be run as meant");

// The first `n` of the 27 distinct texts. For example, firstTexts(7) holds entries 0 to 6, the
// part of the file read before an entry at 7 stops the reading.
QStringList firstTexts(int n)
{
    // mid() returns the whole list when `n` is past its end.
    return distinctLanguageTexts().mid(0, n);
}

// The 21 language texts in the order of their entries.
QStringList languageTexts(const ExperimentState& s)
{
    // Paired index by index with kTextEntries, so the order here must match the order of entry
    // positions there.
    return {s.colorRedName, s.colorBlueName, s.startPracPrompt, s.startTaskPrompt, s.startUnderstandPrompt,
            s.ReviewInstructionsPrompt, s.StroopTopInstructionLabel, s.StroopLeftInstructionLabel,
            s.StroopRightInstructionLabel, s.SimonTopInstructionLabel, s.SimonLeftInstructionLabel,
            s.SimonRightInstructionLabel, s.FlankerTopInstructionLabel, s.FlankerLeftInstructionLabel,
            s.FlankerRightInstructionLabel, s.StroopInstructions1, s.StroopInstructions2, s.SimonInstructions1,
            s.SimonInstructions2, s.FlankerInstructions1, s.FlankerInstructions2};
}

// Entry positions of those 21 texts.
const int kTextEntries[21] = {0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// The eight window captions that come from the language file. Entries 2, 3, 4, 24, 25 and 26 fill
// them, with OK and the finish button sharing entry 3, and the label and hint sharing entry 4.
struct Captions {
    QString quit, ok, finish, label, hint, timeLeft, score, finMsg;
};

// Buttons give caption(), the text as set, not their displayed text, in which an ampersand is
// doubled.
Captions captions(start& w)
{
    auto& login = w.login_container1();
    return {login.button2().caption(), login.button1().caption(), w.finBut().caption(), login.Label1().text(),
            login.textfield2().placeholderText(), w.score_lbl2().text(), w.score_lbl1().text(), w.finMsg().text()};
}

// The captions the window keeps when no language entry was applied to them. The finish button
// reads "OK" like the login button, since both come from one entry.
const Captions kDesign{QStringLiteral("Quit"), QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("ID"),
                       QStringLiteral("Enter participant ID"), QStringLiteral("Time left"),
                       QStringLiteral("Score"), QStringLiteral("Finished!  Click OK to quit")};

// Compares one field at a time, so a failure names the caption that differs. On a failure only
// this helper returns, and the calling test goes on.
void compareCaptions(const Captions& a, const Captions& b)
{
    QCOMPARE(a.quit, b.quit);
    QCOMPARE(a.ok, b.ok);
    QCOMPARE(a.finish, b.finish);
    QCOMPARE(a.label, b.label);
    QCOMPARE(a.hint, b.hint);
    QCOMPARE(a.timeLeft, b.timeLeft);
    QCOMPARE(a.score, b.score);
    QCOMPARE(a.finMsg, b.finMsg);
}
} // namespace

// Covers where the resources folder is found, how the language file's entries are read, and what
// the window shows and reports for good, short, malformed, oversized and non-regular files.
class LanguageFileTest : public QObject {
    Q_OBJECT

private slots:
    // An empty `expected` means no resources folder should be found.
    void resourcesFolderRule_data()
    {
        QTest::addColumn<QString>("exeName");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("expected"); // empty: none

        // A folder named after the executable with " Resources" appended is looked for first, then
        // plain "Resources".
        QTest::newRow("only named folder") << "zintra-task" << QStringList{"zintra-task Resources"}
                                           << "zintra-task Resources";
        QTest::newRow("only Resources") << "zintra-task" << QStringList{"Resources"} << "Resources";
        QTest::newRow("both: the named one wins") << "zintra-task"
                                                  << QStringList{"zintra-task Resources", "Resources"}
                                                  << "zintra-task Resources";
        QTest::newRow("neither") << "zintra-task" << QStringList{} << "";
        // ".exe" is dropped from the name before " Resources" is appended, in either letter case.
        // Any other ending stays part of the name.
        QTest::newRow(".exe ending dropped") << "zintra.exe" << QStringList{"zintra Resources", "Resources"}
                                             << "zintra Resources";
        QTest::newRow(".EXE ending dropped") << "zintra.EXE" << QStringList{"zintra Resources"} << "zintra Resources";
        QTest::newRow("other ending kept") << "zintra.bin" << QStringList{"zintra.bin Resources"}
                                           << "zintra.bin Resources";
        // This row creates no folders. The test itself writes a plain file called "Resources",
        // keyed on this row's tag starting with "a file", so a renamed tag loses that setup.
        QTest::newRow("a file named Resources is no folder") << "zintra-task" << QStringList{} << "";
    }

    // The executable path points into a fresh temporary folder and no executable file is created
    // there. Only the folders listed for the row exist beside it.
    void resourcesFolderRule()
    {
        QFETCH(QString, exeName);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& f : folders)
            QVERIFY(QDir(dir.path()).mkdir(f));
        // Matches only the row whose tag begins "a file". The folder lookup must then pass over a
        // plain file with the wanted name.
        if (QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("a file")))
            writeFile(dir.filePath(QStringLiteral("Resources")), "x");
        // Gives an empty optional when neither folder exists.
        const auto found = resourcesFolder(dir.filePath(exeName));
        if (expected.isEmpty())
            QVERIFY(!found.has_value());
        else
            QCOMPARE(found.value_or(QString()), dir.filePath(expected));
        // The name that reports give for the first folder looked for.
        if (expected != QLatin1String("Resources") && !expected.isEmpty())
            QCOMPARE(namedResourcesFolderName(dir.filePath(exeName)), expected);
    }

    // Each row gives the file's bytes, the texts read in entry order, and whether a fault should
    // be reported. Entries are the root's children taken by position: only 0 to 26 are read, and
    // reading stops at the first entry with no text.
    void readsEntriesByPosition_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("fault");

        const QStringList all = distinctLanguageTexts();
        QTest::newRow("27 entries with a declaration") << languageXml(all, true) << all << false;
        QTest::newRow("27 entries without a declaration") << languageXml(all, false) << all << false;
        QStringList thirty = all;
        thirty << "x" << "y" << "z";
        // Entries 27 to 29 are neither read nor counted, so the 27 texts come back with no fault.
        QTest::newRow("entries past 26 ignored") << languageXml(thirty) << all << false;
        // A file with too few entries keeps what it read and still reports a fault.
        QTest::newRow("24 entries") << languageXml(firstTexts(24)) << firstTexts(24) << true;
        QTest::newRow("no entries") << languageXml({}) << QStringList{} << true;

        // The empty seventh entry stops the reading: texts 0 to 6 are kept and a fault is set.
        QByteArray emptySeventh = languageXml(all);
        emptySeventh.replace("<e7>text 7</e7>", "<e7/>");
        QTest::newRow("empty entry at 7") << emptySeventh << firstTexts(7) << true;

        // A well-formedness error discards everything, even the entries before it.
        QTest::newRow("malformed") << QByteArray("<language><a>x</a><b>y</language>") << QStringList{} << true;
        QTest::newRow("not XML") << QByteArray("RED,BLUE") << QStringList{} << true;

        // Comments before and between entries do not take an entry position, so entry 5 still
        // holds "text 5".
        QByteArray commented = languageXml(all);
        commented.replace("<language>", "<!-- heading --><language><!-- first -->");
        commented.replace("<e5>", "<!-- between --><e5>");
        QTest::newRow("comments are no entries") << commented << all << false;

        QByteArray renamed = languageXml(all);
        // Entries are recognised by position only. The chained replace changes the byte array in
        // place, turning e3 into an element of another name with an attribute.
        renamed.replace("<e3>", "<x a=\"1\">").replace("</e3>", "</x>");
        QTest::newRow("names and attributes do not matter") << renamed << all << false;

        QStringList special = all;
        // Markup characters, a newline, leading and trailing blanks and non-Latin characters all
        // come back character for character.
        special[2] = QStringLiteral("R&D");
        special[9] = QStringLiteral("<b>not bold</b>");
        special[18] = QStringLiteral("  two lines\nwith blanks  ");
        special[1] = QStringLiteral("bl\u00E9u \u140A");
        QTest::newRow("texts kept exactly") << languageXml(special) << special << false;

        QStringList blank = all;
        // A text of only blanks or only a newline is not empty and does not stop the reading.
        blank[4] = QStringLiteral("   ");
        blank[5] = QStringLiteral("\n");
        QTest::newRow("blanks only are a text") << languageXml(blank) << blank << false;

        QByteArray commentInside = languageXml(all);
        // A comment ahead of an entry's text is skipped and the text after it is kept.
        commentInside.replace("<e2>text 2</e2>", "<e2><!-- a note -->text 2</e2>");
        QTest::newRow("comment inside an entry passed over") << commentInside << all << false;

        // The file of `all` with the inside of one entry written as given,
        // and the texts it should give.
        auto inside = [&all](int position, const char* xml) {
            // Relies on each entry of `all` being written as "<eN>text N</eN>". For example,
            // inside(0, "R<!-- x -->ED") puts "<e0>R<!-- x -->ED</e0>" in its place.
            return languageXml(all).replace(
                QStringLiteral("<e%1>text %1</e%1>").arg(position).toUtf8(),
                QStringLiteral("<e%1>%2</e%1>").arg(position).arg(QString::fromUtf8(xml)).toUtf8());
        };
        // The texts of `all` with the one at `position` replaced.
        auto textAt = [&all](int position, const QString& text) {
            QStringList texts = all;
            texts[position] = text;
            return texts;
        };
        // Comments, CDATA sections and processing instructions inside an entry are dropped, and
        // the text pieces around them are joined.
        QTest::newRow("comment inside a text") << inside(0, "R<!-- x -->ED") << textAt(0, "RED") << false;
        QTest::newRow("CDATA section inside a text") << inside(1, "BL<![CDATA[U]]>E") << textAt(1, "BLUE") << false;
        QTest::newRow("processing instruction inside a text")
            << inside(2, "Qu<?pi x?>it") << textAt(2, "Quit") << false;
        // Predefined and character references are resolved before joining: "&lt;R&amp;", then
        // "D&#233;&gt;" after the comment, gives "<R&D" plus "D", é and ">".
        QTest::newRow("references around a comment")
            << inside(3, "&lt;R&amp;<!-- x -->D&#233;&gt;") << textAt(3, QStringLiteral("<R&D\u00E9>")) << false;
        QTest::newRow("CDATA sections around text")
            << inside(9, "<![CDATA[<b>]]>bold<![CDATA[</b>]]>") << textAt(9, "<b>bold</b>") << false;
        // The white space beside the comment and the processing instruction is kept: "\n two ",
        // "\n lines " and " " join to "\n two \n lines  ".
        QTest::newRow("white space beside a comment kept")
            << inside(18, "\n two <!-- x -->\n lines <?pi?> ") << textAt(18, "\n two \n lines  ") << false;
        // An entry holding only comments and processing instructions has no text, so it stops the
        // reading at 7 like an empty entry.
        QTest::newRow("comments only: no text") << inside(7, "<!-- x --><?pi?><!-- y -->") << firstTexts(7) << true;

        QByteArray elementFirst = languageXml(all);
        // An entry whose first child is an element gives an empty text, yet unlike an empty entry
        // it raises no fault and the reading goes on.
        elementFirst.replace("<e6>text 6</e6>", "<e6><b>x</b>y</e6>");
        QStringList withEmpty = all;
        withEmpty[6] = QString();
        QTest::newRow("element as first child: empty text") << elementFirst << withEmpty << false;

        QByteArray textInRoot = languageXml(all);
        // Text directly in the root before e3 takes position 3 as an entry without text, so texts
        // 0 to 2 are kept and a fault is set.
        textInRoot.replace("<e3>", "stray<e3>");
        QTest::newRow("stray text in the root is an entry without text") << textInRoot << firstTexts(3) << true;

        QByteArray brokenLate = languageXml(all);
        // The unclosed e27 makes the file malformed. Although entries past 26 are not read, the
        // whole file must parse, so no text is used.
        brokenLate.replace("</language>", "<e27>x</language>");
        QTest::newRow("malformed after entry 26: nothing used") << brokenLate << QStringList{} << true;

        QByteArray cdata = languageXml(all);
        // Inside a CDATA section a raw "<" is text, not markup.
        cdata.replace("<e0>text 0</e0>", "<e0><![CDATA[a < b]]></e0>");
        QStringList withCdata = all;
        withCdata[0] = QStringLiteral("a < b");
        QTest::newRow("character data section") << cdata << withCdata << false;
    }

    // Writes the row's bytes to a fresh file and checks both the texts read and whether a fault
    // message was set.
    void readsEntriesByPosition()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, texts);
        QFETCH(bool, fault);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("language.xml"));
        writeFile(path, xml);
        const LanguageRead read = readLanguageEntries(path);
        QCOMPARE(read.texts, texts);
        QCOMPARE(!read.fault.isEmpty(), fault);
    }

    // Lists the positions of entries that contain an element. Such an entry keeps only its text
    // before the first element.
    void entriesHoldingMarkupAreListed_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("markup");

        const QStringList all = distinctLanguageTexts();
        // Replaces an entry's text from `base` with `inner`. base.value() gives an empty string
        // past the list's end, so it also finds an entry such as e27 written from a longer list.
        auto with = [&all](const QList<std::pair<int, const char*>>& entries, const QStringList& base) {
            QByteArray xml = languageXml(base);
            for (const auto& [position, inner] : entries)
                xml.replace(QStringLiteral("<e%1>%2</e%1>").arg(position).arg(base.value(position)).toUtf8(),
                            QStringLiteral("<e%1>%2</e%1>").arg(position).arg(QLatin1String(inner)).toUtf8());
            return xml;
        };
        // The text before the element is kept, and " after" is dropped.
        QStringList cut = all;
        cut[9] = QStringLiteral("Plain then ");
        QTest::newRow("text, element, text") << with({{9, "Plain then <b>x</b> after"}}, all) << cut << QList<int>{9};
        QStringList empty = all;
        empty[6] = QString();
        // An element as the only content gives an empty text and is still listed.
        QTest::newRow("an element alone") << with({{6, "<b>x</b>"}}, all) << empty << QList<int>{6};
        QStringList two = all;
        two[3] = QStringLiteral("a");
        two[20] = QString();
        // "a<br/>b" keeps "a". The nested elements leave entry 20 empty. The positions are listed
        // in ascending order.
        QTest::newRow("two entries, nested and empty elements")
            << with({{3, "a<br/>b"}, {20, "<b><i>y</i></b>"}}, all) << two << QList<int>{3, 20};
        QStringList escaped = all;
        escaped[9] = QStringLiteral("<b>x</b>");
        // Escaped angle brackets are plain text, so nothing is listed.
        QTest::newRow("escaped markup is text") << languageXml(escaped) << escaped << QList<int>{};
        QStringList afterComment = all;
        afterComment[6] = QString();
        // The comment gives no text, so the entry is empty up to the element, and the "y" after it
        // is dropped.
        QTest::newRow("a comment, then an element")
            << with({{6, "<!-- note --><b>x</b>y"}}, all) << afterComment << QList<int>{6};
        QStringList joined = all;
        joined[9] = QStringLiteral("a b");
        // "a" and the CDATA text " b" join to "a b". The "c" after the element is dropped.
        QTest::newRow("text and CDATA up to the element")
            << with({{9, "a<!-- c --><![CDATA[ b]]><b>x</b>c"}}, all) << joined << QList<int>{9};
        QTest::newRow("a comment is no markup") << with({{2, "<!-- note -->text 2"}}, all) << all << QList<int>{};
        QStringList thirty = all;
        thirty << "x";
        // The element sits in entry 27, which is never read, so nothing is listed.
        QTest::newRow("past entry 26 not read") << with({{27, "<b>x</b>"}}, thirty) << all << QList<int>{};
        QStringList shortCut = firstTexts(24);
        shortCut[10] = QStringLiteral("p");
        // A file with too few entries still lists the markup found in the entries it did read.
        QTest::newRow("in a short file, before its fault")
            << with({{10, "p<i>q</i>"}}, firstTexts(24)) << shortCut << QList<int>{10};
    }

    void entriesHoldingMarkupAreListed()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, markup);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("language.xml"));
        writeFile(path, xml);
        const LanguageRead read = readLanguageEntries(path);
        QCOMPARE(read.texts, texts);
        QCOMPARE(read.markupEntries, markup);
    }

    // Sets the file's size around kLanguageFileSizeLimit. A refused file gives no text and a fault
    // naming its size.
    void oversizedFileIsRefused_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sparse"); // NUL bytes that take no disk space
        QTest::addColumn<bool>("refused");
        // A file exactly at the limit is read in full with no fault.
        QTest::newRow("exactly the limit") << kLanguageFileSizeLimit << false << false;
        QTest::newRow("one byte over") << kLanguageFileSizeLimit + 1 << false << true;
        // Far past the limit, the file is refused with the same size fault as one byte over.
        QTest::newRow("1 GiB of NUL bytes") << (qint64(1) << 30) << true << true;
    }

    void oversizedFileIsRefused()
    {
        QFETCH(qint64, size);
        QFETCH(bool, sparse);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("language.xml"));
        // resize() on an empty file extends it with zero bytes, so the file reaches `size` without
        // that much data being written.
        if (sparse) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        } else {
            writeFile(path, languageXmlOfSize(size));
        }
        // Confirms the file really has the size under test before it is read.
        QCOMPARE(QFileInfo(path).size(), size);
        const LanguageRead read = readLanguageEntries(path);
        if (!refused) {
            QCOMPARE(read.texts, distinctLanguageTexts());
            QVERIFY2(read.fault.isEmpty(), qPrintable(read.fault));
            return;
        }
        QVERIFY(read.texts.isEmpty());
        // Both the actual size and the limit appear. For example, one byte over gives "it is
        // 1048577 bytes long".
        QCOMPARE(read.fault, QStringLiteral("it is %1 bytes long; a language file may have at most 1 MiB "
                                            "(1048576 bytes) (a real one has a few kB), so it was not read")
                                 .arg(size));
    }

    // Passes a limit explicitly, so a file whose reported size is small but whose content is long
    // is still cut off while being read.
    void sizeLimitHeldWhileReading_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("fault");
        // The system gives its size as 0, but a read gives far more.
        QTest::newRow("a file whose size is not told") << "/proc/self/maps" << qint64(64)
                                                       << "it grew past 64 bytes while it was read; a language file "
                                                          "may have at most 64 bytes (a real one has a few kB), so "
                                                          "it was not read";
        // An empty path makes the test write a real, complete language file, which must read with
        // no fault under a 1 MiB limit.
        QTest::newRow("a real file within the limit") << "" << qint64(1 << 20) << "";
    }

    void sizeLimitHeldWhileReading()
    {
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        // Fills the path only for the row that asks for a real file.
        if (path.isEmpty()) {
            path = dir.filePath(QStringLiteral("language.xml"));
            writeFile(path, languageXml(distinctLanguageTexts()));
        }
        // The second argument replaces the default limit for this one read.
        const LanguageRead read = readLanguageEntries(path, limit);
        QCOMPARE(read.fault, fault);
        // Texts are empty exactly when a fault is expected.
        QCOMPARE(read.texts.isEmpty(), !fault.isEmpty());
    }

    // The window reads the oversized file, keeps every built-in caption and leaves the task texts
    // empty. It reports one fault whose text starts with the size message and says the tasks
    // cannot run.
    void oversizedFileIsReported()
    {
        WindowFixture fixture(languageXmlOfSize(kLanguageFileSizeLimit + 1));
        start& w = fixture.window();
        compareCaptions(captions(w), kDesign);
        QVERIFY(w.colorRedName.isEmpty());
        QCOMPARE(fixture.messages.faults(), 1);
        const tk::MessageRecord& report = fixture.messages.messages.front();
        QVERIFY2(report.title.contains(QStringLiteral("language.xml was not read whole")), qPrintable(report.title));
        QVERIFY2(report.text.startsWith(QStringLiteral("it is 1048577 bytes long; a language file may have at most "
                                                       "1 MiB (1048576 bytes)")),
                 qPrintable(report.text));
        QVERIFY2(report.text.contains(kTasksCannotRun), qPrintable(report.text));
    }

    // References to entities that cannot be resolved are dropped from the text and listed as
    // "entry:name" without a read fault. Internal entities are resolved.
    void unresolvedReferencesAreListed_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("references"); // "entry:name"

        const QStringList all = distinctLanguageTexts();
        // The file of `all` with a document type declaration and the inside
        // of some entries written as given.
        auto file = [&all](const char* doctype, const QList<std::pair<int, const char*>>& inside) {
            QByteArray xml = languageXml(all);
            xml.replace("<language>", QByteArray(doctype) + "\n<language>");
            for (const auto& [position, inner] : inside)
                xml.replace(QStringLiteral("<e%1>text %1</e%1>").arg(position).toUtf8(),
                            QStringLiteral("<e%1>%2</e%1>").arg(position).arg(QString::fromUtf8(inner)).toUtf8());
            return xml;
        };
        auto textsWith = [&all](const QList<std::pair<int, QString>>& changed) {
            QStringList texts = all;
            for (const auto& [position, text] : changed)
                texts[position] = text;
            return texts;
        };
        const char* external = "<!DOCTYPE language [<!ENTITY ext SYSTEM \"more.txt\">]>";
        // The reference is dropped and the blanks around it stay, so "a &ext; b" becomes "a  b".
        QTest::newRow("external entity inside a text")
            << file(external, {{5, "a &ext; b"}}) << textsWith({{5, "a  b"}}) << QStringList{"5:ext"};
        // An entry holding only an unresolved reference gives the empty text without the fault an
        // empty entry raises.
        QTest::newRow("external entity alone: the empty text")
            << file("<!DOCTYPE language [<!ENTITY ext PUBLIC \"-//Lab//Words//EN\" \"words.txt\">]>", {{7, "&ext;"}})
            << textsWith({{7, ""}}) << QStringList{"7:ext"};
        // A name is listed once per entry, though entry 0 uses it twice.
        QTest::newRow("in several entries, twice in one")
            << file(external, {{0, "&ext;RED&ext;"}, {26, "done&ext;"}}) << textsWith({{0, "RED"}, {26, "done"}})
            << QStringList{"0:ext", "26:ext"};
        // The internal entity is listed under its own name, "word", not under the external one its
        // value uses. Its value reads as "[]", giving "1[]2".
        QTest::newRow("internal entity that refers to an external one")
            << file("<!DOCTYPE language [<!ENTITY ext SYSTEM \"x\"><!ENTITY word \"[&ext;]\">]>", {{9, "1&word;2"}})
            << textsWith({{9, "1[]2"}}) << QStringList{"9:word"};
        QTest::newRow("internal entity is resolved")
            << file("<!DOCTYPE language [<!ENTITY word \"inner\">]>", {{9, "1&word;2"}})
            << textsWith({{9, "1inner2"}}) << QStringList{};
        QTest::newRow("declared but not used") << file(external, {}) << all << QStringList{};
        // With declarations outside the file, undeclared names cannot be resolved and are listed.
        // For example, "O&k;K" gives "OK".
        QTest::newRow("undeclared, with declarations outside the file")
            << file("<!DOCTYPE language SYSTEM \"language.dtd\">", {{3, "O&k;K"}, {4, "&id;"}})
            << textsWith({{3, "OK"}, {4, ""}}) << QStringList{"3:k", "4:id"};
        // The reference comes after an element, beyond the text that is kept, so it is not listed.
        QTest::newRow("after an element: markup, not listed")
            << file(external, {{11, "x<b>y</b>&ext;"}}) << textsWith({{11, "x"}}) << QStringList{};
        // The reference in entry 27 is never read, so nothing is listed.
        QTest::newRow("past entry 26 not read")
            << file(external, {}).replace("</language>", "<e27>&ext;</e27></language>") << all << QStringList{};

        // '~' stands in for é while the file is built, then becomes the single byte 0xE9. The file
        // declares ISO-8859-1, and the reader must decode that byte as é.
        QByteArray latin1 = file(external, {{1, "bl~u"}, {20, "caf~ &ext;"}});
        latin1.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"").replace('~', '\xE9');
        QTest::newRow("a declared encoding")
            << latin1 << textsWith({{1, QStringLiteral("bl\u00E9u")}, {20, QStringLiteral("caf\u00E9 ")}})
            << QStringList{"20:ext"};
        // The inserted bytes are the UTF-8 form of the two characters of the expected text.
        QString utf16 = QString::fromUtf8(file(external, {{1, "\xC3\xA9\xE1\x90\x8A&ext;"}}));
        utf16.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
        // The declaration is changed to UTF-16 and the whole file is encoded as little-endian
        // UTF-16 starting with a byte order mark.
        QByteArray utf16Bytes = QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(utf16);
        QTest::newRow("UTF-16 with a byte order mark")
            << utf16Bytes << textsWith({{1, QStringLiteral("\u00E9\u140A")}}) << QStringList{"1:ext"};
    }

    // Every row must read without a fault: an unresolved reference never makes the read fail, only
    // the list of references.
    void unresolvedReferencesAreListed()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, references);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("language.xml"));
        writeFile(path, xml);
        const LanguageRead read = readLanguageEntries(path);
        QVERIFY2(read.fault.isEmpty(), qPrintable(read.fault));
        QCOMPARE(read.texts, texts);
        QCOMPARE(referenceList(read), references);
    }

    // Entry 18 is StroopInstructions1. The reference is dropped from its text and reported once in
    // the window's messages.
    void unresolvedReferenceIsReported()
    {
        QByteArray xml = languageXml(distinctLanguageTexts());
        xml.replace("<language>", "<!DOCTYPE language [<!ENTITY ext SYSTEM \"more.txt\">]>\n<language>");
        xml.replace("<e18>text 18</e18>", "<e18>Read this: &ext; Then start.</e18>");
        WindowFixture fixture(xml);
        start& w = fixture.window();
        QCOMPARE(w.StroopInstructions1, QStringLiteral("Read this:  Then start."));
        // The reference in entry 18 does not stop the reading: entry 26 still reaches the finish
        // message.
        QCOMPARE(w.finMsg().text(), QStringLiteral("text 26")); // the rest is read as before
        QCOMPARE(fixture.messages.faults(), 1);
        const tk::MessageRecord& report = fixture.messages.messages.front();
        QVERIFY2(report.title.contains(QStringLiteral("language.xml")), qPrintable(report.title));
        QVERIFY2(report.title.endsWith(QStringLiteral("cannot resolve in entry 18")), qPrintable(report.title));
        QVERIFY2(report.text.startsWith(QStringLiteral("&ext; in entry 18 is not shown")), qPrintable(report.text));
    }

    // Entry 26 feeds the finish message, which keeps only "Plain then ". The report names the
    // entry.
    void entryHoldingMarkupIsReported()
    {
        QByteArray xml = languageXml(distinctLanguageTexts());
        xml.replace("<e26>text 26</e26>", "<e26>Plain then <b>x</b> after</e26>");
        WindowFixture fixture(xml);
        start& w = fixture.window();
        QCOMPARE(w.finMsg().text(), QStringLiteral("Plain then "));
        QCOMPARE(w.StroopInstructions1, QStringLiteral("text 18")); // the rest is read as before
        QCOMPARE(fixture.messages.faults(), 1);
        const tk::MessageRecord& report = fixture.messages.messages.front();
        QVERIFY2(report.title.contains(QStringLiteral("language.xml")), qPrintable(report.title));
        QVERIFY2(report.title.contains(QStringLiteral("entry 26")), qPrintable(report.title));
        QVERIFY2(report.text.contains(QStringLiteral("only its text before the first element")), qPrintable(report.text));
    }

    // kTextEntries covers entries 0, 1 and 5 to 23, and the captions cover 2 to 4 and 24 to 26, so
    // each of the 27 entries is checked in its place.
    void everyTextReachesItsPlace()
    {
        WindowFixture fixture(languageXml(distinctLanguageTexts()));
        start& w = fixture.window();
        const QStringList t = distinctLanguageTexts();
        const QStringList texts = languageTexts(w);
        for (int i = 0; i < 21; ++i)
            QCOMPARE(texts.at(i), t.at(kTextEntries[i]));
        // OK and finish share entry 3, and label and hint share entry 4.
        compareCaptions(captions(w), {t[2], t[3], t[3], t[4], t[4], t[24], t[25], t[26]});
        QCOMPARE(fixture.messages.messages.size(), size_t(0));
    }

    // With 24 entries every task text, up to entry 23, is applied. Only the captions from entries
    // 24 to 26 keep their built-in values. The window still opens at the login page.
    void shortFileKeepsWhatWasRead()
    {
        WindowFixture fixture(languageXml(firstTexts(24)));
        start& w = fixture.window();
        const QStringList t = distinctLanguageTexts();
        const QStringList texts = languageTexts(w);
        for (int i = 0; i < 21; ++i)
            QCOMPARE(texts.at(i), t.at(kTextEntries[i]));
        compareCaptions(captions(w), {t[2], t[3], t[3], t[4], t[4], kDesign.timeLeft, kDesign.score, kDesign.finMsg});
        QCOMPARE(fixture.messages.faults(), 1);
        QVERIFY(fixture.messages.messages.front().title.contains(QStringLiteral("language.xml")));
        // Every text of the tasks was applied: only captions are missing.
        QVERIFY2(fixture.messages.messages.front().text.endsWith(
                     QStringLiteral("; entries 0 to 23 were applied, the rest keep their built-in English captions")),
                 qPrintable(fixture.messages.messages.front().text));
        QVERIFY(w.isVisible());
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::LoginPage));
    }

    // The empty entry 7 ends the reading. Entries 0 to 6 are applied, including the OK caption
    // from entry 3. Entry 7 and every later text stay empty, and the finish message keeps its
    // built-in caption.
    void emptyEntryStopsTheReading()
    {
        QByteArray xml = languageXml(distinctLanguageTexts());
        xml.replace("<e7>text 7</e7>", "<e7></e7>");
        WindowFixture fixture(xml);
        start& w = fixture.window();
        QCOMPARE(w.colorRedName, QStringLiteral("text 0"));
        QCOMPARE(w.startTaskPrompt, QStringLiteral("text 6"));
        QCOMPARE(w.login_container1().button1().caption(), QStringLiteral("text 3"));
        QVERIFY(w.startUnderstandPrompt.isEmpty());
        QVERIFY(w.FlankerInstructions2.isEmpty());
        QCOMPARE(w.finMsg().text(), kDesign.finMsg);
        QCOMPARE(fixture.messages.faults(), 1);
        QVERIFY(fixture.messages.messages.front().text.contains(QStringLiteral("entry 7")));
        QVERIFY(fixture.messages.messages.front().text.contains(QStringLiteral("entries 0 to 6 were applied")));
        QVERIFY2(fixture.messages.messages.front().text.contains(kTasksCannotRun),
                 qPrintable(fixture.messages.messages.front().text));
    }

    // No text of a malformed file is used, not even the part that parsed.
    void malformedFileIsReported()
    {
        WindowFixture fixture(QByteArray("<language><a>x</a>"));
        start& w = fixture.window();
        compareCaptions(captions(w), kDesign);
        QVERIFY(w.colorRedName.isEmpty());
        QCOMPARE(fixture.messages.faults(), 1);
        QVERIFY2(fixture.messages.messages.front().text.contains(QStringLiteral("none of its texts is used")),
                 qPrintable(fixture.messages.messages.front().text));
    }

    // Each row makes "language.xml" something other than a regular file.
    void otherKindsOfFileGiveNoText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "FIFO";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a device") << "device";
    }

    // /dev/null is a character device. Opening the FIFO for reading would block without a writer,
    // so the read runs under neededRelease and must return within ten seconds on its own.
    void otherKindsOfFileGiveNoText()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("language.xml"));
        if (kind == QLatin1String("FIFO"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("language.xml")));
        else
            path = QStringLiteral("/dev/null");
        // Declared outside the lambda so the result is still there after neededRelease returns.
        LanguageRead read;
        QVERIFY(!neededRelease(path, [&] { read = readLanguageEntries(path); }));
        QCOMPARE(read.fault, QStringLiteral("it is not a regular file"));
        QVERIFY(read.texts.isEmpty());
    }

    // The FIFO is made at Resources/language.xml beside the executable; mkfifo succeeds only if
    // that folder exists.
    void fifoAsLanguageFileIsReported()
    {
        WindowFixture fixture(std::nullopt, WindowFixture::Resources::WithoutFile);
        const QString path =
            QFileInfo(tk::executableFilePath()).dir().filePath(QStringLiteral("Resources/language.xml"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // The first fixture.window() call runs under neededRelease, so a read that blocked on the
        // FIFO would be freed after ten seconds and fail this check rather than hang.
        QVERIFY(!neededRelease(path, [&fixture] { fixture.window(); }));
        start& w = fixture.window();
        compareCaptions(captions(w), kDesign);
        for (const QString& text : languageTexts(w))
            QVERIFY(text.isEmpty());
        QCOMPARE(fixture.messages.faults(), 1);
        const tk::MessageRecord& report = fixture.messages.messages.front();
        // The report's title gives the full path of the file.
        QVERIFY2(report.title.contains(path), qPrintable(report.title));
        QVERIFY2(report.text.startsWith(QStringLiteral("it is not a regular file; none of its texts is used")),
                 qPrintable(report.text));
        QVERIFY(w.isVisible());
        QCOMPARE(w.PagePanel1().currentIndex(), int(start::LoginPage));
    }

    // A missing language file raises no message box, only one notice on stderr. The capture starts
    // before the window is made, so the notice is caught.
    void missingFileKeepsDesignCaptionsWithANoticeOnly()
    {
        WindowFixture fixture(std::nullopt, WindowFixture::Resources::WithoutFile);
        StderrCapture stderrText;
        start& w = fixture.window();
        const QString notice = stderrText.text();
        compareCaptions(captions(w), kDesign);
        for (const QString& text : languageTexts(w))
            QVERIFY(text.isEmpty());
        QCOMPARE(fixture.messages.messages.size(), size_t(0));
        // The notice says what is missing, not only what stays.
        QVERIFY2(notice.contains(QStringLiteral("no language file at ")), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("every instruction text and label stay empty")), qPrintable(notice));
        QVERIFY2(notice.contains(kTasksCannotRun), qPrintable(notice));
        // Counts the program-name prefix to make sure the notice is written once.
        QCOMPARE(notice.count(QStringLiteral("zintra-task: ")), 1);
    }

    // Without a resources folder the report names both folder names looked for and what stays
    // empty. The window still finishes opening with its countdown and version label.
    void noResourcesFolderIsReported()
    {
        WindowFixture fixture(std::nullopt, WindowFixture::Resources::NoFolder);
        start& w = fixture.window();
        compareCaptions(captions(w), kDesign);
        QCOMPARE(fixture.messages.faults(), 1);
        const QString text = fixture.messages.messages.front().text;
        QVERIFY2(text.startsWith(QStringLiteral("there is no resources folder beside ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(looked for \"zintra-task Resources\" and \"Resources\")")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("the colour words (the Stroop task's stimulus and option words)")),
                 qPrintable(text));
        QVERIFY2(text.contains(kTasksCannotRun), qPrintable(text));
        // The opening went through all the same.
        QCOMPARE(w.countdown, 3);
        QVERIFY(w.vers().text().startsWith(QStringLiteral("Zintra task, v")));
    }

    // Entry 3 goes to the finish button and entry 26 to the finish message. Neither may be read as
    // markup or as a shortcut marker.
    void textsAreShownLiterally()
    {
        QStringList t = distinctLanguageTexts();
        t[3] = QStringLiteral("R&D");
        t[26] = QStringLiteral("<b>Done</b> & dusted");
        WindowFixture fixture(languageXml(t));
        start& w = fixture.window();
        QCOMPARE(w.finBut().caption(), QStringLiteral("R&D"));
        // A button treats "&" as a shortcut marker, so the caption is doubled to "&&" to show a
        // literal ampersand.
        QCOMPARE(w.finBut().text(), QStringLiteral("R&&D"));
        QCOMPARE(w.finMsg().text(), t[26]);
        // A plain-text format keeps "<b>" from being rendered as bold.
        QCOMPARE(w.finMsg().textFormat(), Qt::PlainText);
    }

    // With no arguments the fixture gives the window a language file that must give every text.
    // The colour words must be RED and BLUE, and each task's two instruction texts must differ.
    void shippedFileIsComplete()
    {
        WindowFixture fixture;
        start& w = fixture.window();
        QCOMPARE(fixture.messages.messages.size(), size_t(0));
        QCOMPARE(w.colorRedName, QStringLiteral("RED"));
        QCOMPARE(w.colorBlueName, QStringLiteral("BLUE"));
        for (const QString& text : languageTexts(w))
            QVERIFY(!text.isEmpty());
        QVERIFY(w.StroopInstructions1 != w.StroopInstructions2);
        QVERIFY(w.FlankerInstructions1 != w.FlankerInstructions2);
        QVERIFY(w.SimonInstructions1 != w.SimonInstructions2);
    }
};

ZINTRA_TEST_MAIN(LanguageFileTest)
#include "test_language_file.moc"
