#include "storyfile.h"
#include "testfiles.h"
#include "textcodec.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TextEncoding)

class TestStoryFile : public QObject
{
    Q_OBJECT

private slots:
    void storyFileFollowsTheNamingRule_data();
    void storyFileFollowsTheNamingRule();
    void decodeByMarkOrAnsiCodePage_data();
    void decodeByMarkOrAnsiCodePage();
    void theAnsiCodePageIsThere();
    void missingAnsiCodePageDecodesOnlyMarkedText();
    void controlTextNormalisesLineEndsAndStopsAtNul_data();
    void controlTextNormalisesLineEndsAndStopsAtNul();
    void loadReadsStoryFromItsFile();
    void loadFailsForFilesThatAreNotThere_data();
    void loadFailsForFilesThatAreNotThere();
    void readFileRefusesFilesOverTheLimit();

private:
    QTemporaryDir m_dir;
};

void TestStoryFile::storyFileFollowsTheNamingRule_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");

    QTest::newRow("1") << 1 << u"txt/01.txt"_s;
    QTest::newRow("9") << 9 << u"txt/09.txt"_s;
    QTest::newRow("10") << 10 << u"txt/010.txt"_s;
    QTest::newRow("99") << 99 << u"txt/099.txt"_s;
    QTest::newRow("100") << 100 << u"txt/100.txt"_s;
    QTest::newRow("202") << 202 << u"txt/202.txt"_s;
}

void TestStoryFile::storyFileFollowsTheNamingRule()
{
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(storyFileName(number), name);
}

void TestStoryFile::decodeByMarkOrAnsiCodePage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");

    QTest::newRow("GBK without mark") << "\xC4\xE3\xBA\xC3\r\n"_ba << u"你好\r\n"_s << TextEncoding::Ansi;
    // Code page 936 as Windows has it: 80 is the euro sign, FF a private-use character.
    QTest::newRow("ANSI never fails") << "\x80\xFF"_ba << u"\u20AC\uF8F5"_s << TextEncoding::Ansi;
    QTest::newRow("GBK lead byte at the end is dropped")
        << "\xC4\xE3\xBA"_ba << u"你"_s << TextEncoding::Ansi;
    QTest::newRow("empty file") << QByteArray() << QString() << TextEncoding::Ansi;
    QTest::newRow("UTF-8 mark") << "\xEF\xBB\xBF\xE4\xBD\xA0\xE5\xA5\xBD"_ba << u"你好"_s
                                << TextEncoding::Utf8;
    QTest::newRow("UTF-8 mark alone") << "\xEF\xBB\xBF"_ba << QString() << TextEncoding::Utf8;
    QTest::newRow("UTF-8 invalid bytes shown as replacements")
        << "\xEF\xBB\xBF"
           "a\xFF"
           "b\xE4\xBD"
           ""_ba
        << u"a\uFFFDb\uFFFD\uFFFD"_s << TextEncoding::Utf8;
    QTest::newRow("UTF-8 mark wins over UTF-16 mark")
        << "\xEF\xBB\xBF\xFF\xFE"_ba << u"\uFFFD\uFFFD"_s << TextEncoding::Utf8;
    QTest::newRow("second mark is text") << "\xEF\xBB\xBF\xEF\xBB\xBF"
                                            "A"_ba
                                         << u"\uFEFFA"_s << TextEncoding::Utf8;
    QTest::newRow("UTF-16 LE") << "\xFF\xFE\x60\x4F\x7D\x59"_ba << u"你好"_s << TextEncoding::Utf16LE;
    QTest::newRow("UTF-16 LE odd byte") << "\xFF\xFE"
                                           "A\0B"_ba
                                        << u"A"_s << TextEncoding::Utf16LE;
    QTest::newRow("UTF-16 LE mark alone") << "\xFF\xFE"_ba << QString() << TextEncoding::Utf16LE;
    QTest::newRow("UTF-16 BE") << "\xFE\xFF\x4F\x60\x59\x7D"_ba << u"你好"_s << TextEncoding::Utf16BE;
    QTest::newRow("UTF-16 BE odd byte") << "\xFE\xFF\0A\0"_ba << u"A"_s << TextEncoding::Utf16BE;
    QTest::newRow("UTF-16 without mark is ANSI") << "A\0B\0"_ba << QString(u"A\0B\0"_s) << TextEncoding::Ansi;
}

void TestStoryFile::decodeByMarkOrAnsiCodePage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);

    const std::optional<DecodedText> decoded = decodeText(bytes);
    QVERIFY(decoded);
    QCOMPARE(decoded->text, text);
    QCOMPARE(decoded->encoding, encoding);
}

void TestStoryFile::theAnsiCodePageIsThere()
{
    // The stand-in for the system's code page comes from Qt's ICU support: a Qt
    // built without ICU would read every story without a mark as nothing.
    QVERIFY2(AnsiCodePage::system().isAvailable(),
             "Qt has no \"windows-936\" codec: build Qt with ICU for stories without a byte-order mark");
}

void TestStoryFile::missingAnsiCodePageDecodesOnlyMarkedText()
{
    const AnsiCodePage missing("no-such-code-page");
    QVERIFY(!missing.isAvailable());
    QCOMPARE(decodeText("\xC4\xE3\xBA\xC3"_ba, missing).has_value(), false);
    QCOMPARE(decodeText(QByteArray(), missing).has_value(), false);
    QCOMPARE(decodeText("\xEF\xBB\xBF\xE4\xBD\xA0"_ba, missing).value().text, u"你"_s);
    QCOMPARE(encodeText(u"12"_s, TextEncoding::Ansi, missing), std::nullopt);
    QCOMPARE(encodeText(u"12"_s, TextEncoding::Utf8, missing), std::optional<QByteArray>("\xEF\xBB\xBF"
                                                                                         "12"_ba));

    // A story without a mark is then not shown at all, rather than shown empty.
    QTemporaryDir dir;
    QVERIFY(writeBytes(storyPath(dir.path(), 3), "\xB9\xCA\xCA\xC2"_ba));
    QCOMPARE(loadStoryText(ProgramFolder(dir.path()), 3, missing), std::nullopt);
}

void TestStoryFile::controlTextNormalisesLineEndsAndStopsAtNul_data()
{
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<QString>("shown");

    QTest::newRow("CR LF stays") << u"a\r\nb\r\n"_s << u"a\r\nb\r\n"_s;
    QTest::newRow("LF alone") << u"a\nb\n"_s << u"a\r\nb\r\n"_s;
    QTest::newRow("CR alone") << u"a\rb\r"_s << u"a\r\nb\r\n"_s;
    QTest::newRow("LF CR is two line ends") << u"a\n\rb"_s << u"a\r\n\r\nb"_s;
    QTest::newRow("CR CR LF is two line ends") << u"a\r\r\nb"_s << u"a\r\n\r\nb"_s;
    QTest::newRow("mixed") << u"\n\r\n\r"_s << u"\r\n\r\n\r\n"_s;
    QTest::newRow("nothing to do") << u"故事"_s << u"故事"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("stops at NUL") << QString(u"ab\ncd\0ef\n"_s) << u"ab\r\ncd"_s;
    QTest::newRow("NUL first") << QString(u"\0abc"_s) << QString();
    QTest::newRow("BOM-less UTF-16 shows its first letter") << decodeText("A\0B\0"_ba).value().text << u"A"_s;
}

void TestStoryFile::controlTextNormalisesLineEndsAndStopsAtNul()
{
    QFETCH(QString, decoded);
    QFETCH(QString, shown);
    QCOMPARE(controlText(decoded), shown);
}

void TestStoryFile::loadReadsStoryFromItsFile()
{
    QVERIFY(m_dir.isValid());
    const QString folder = m_dir.filePath(u"load"_s);
    QVERIFY(writeBytes(folder + u"/txt/001.txt"_s, "never read"_ba));
    QVERIFY(writeBytes(folder + u"/txt/01.txt"_s, "\xEF\xBB\xBF\xE5\xBA\x8F\n"_ba));
    QVERIFY(writeBytes(folder + u"/txt/027.txt"_s, "\xB9\xCA\xCA\xC2"_ba));

    const ProgramFolder programFolder(folder);
    QCOMPARE(loadStoryText(programFolder, 1), std::optional<QString>(u"序\n"_s));
    QCOMPARE(loadStoryText(programFolder, 27), std::optional<QString>(u"故事"_s));
}

void TestStoryFile::loadFailsForFilesThatAreNotThere_data()
{
    QTest::addColumn<Occupant>("occupant");
    QTest::addColumn<bool>("folderFound");
    QTest::newRow("missing") << Occupant::Nothing << true;
    QTest::newRow("directory") << Occupant::Directory << true;
    QTest::newRow("named pipe") << Occupant::NamedPipe << true;
    QTest::newRow("link to a named pipe") << Occupant::LinkToPipe << true;
    QTest::newRow("over 64 MiB") << Occupant::Oversized << true;
    QTest::newRow("program folder not found") << Occupant::File << false;
}

void TestStoryFile::loadFailsForFilesThatAreNotThere()
{
    QFETCH(Occupant, occupant);
    QFETCH(bool, folderFound);
    const QString folder = m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(occupy(storyPath(folder, 42), occupant, "\xEF\xBB\xBF"_ba, MaxStoryFileBytes));
    // A pipe has no writer here: opening it the usual way would wait forever
    // (the test's time limit catches that).
    QCOMPARE(loadStoryText(folderFound ? ProgramFolder(folder) : ProgramFolder(), 42), std::nullopt);
}

void TestStoryFile::readFileRefusesFilesOverTheLimit()
{
    QVERIFY(writeBytes(m_dir.filePath(u"limit.txt"_s), "0123456789"_ba));
    const ProgramFolder folder(m_dir.path());
    QCOMPARE(folder.readFile(u"limit.txt"_s, 10, ProgramFolder::Links::Follow),
             std::optional<QByteArray>("0123456789"_ba));
    QCOMPARE(folder.readFile(u"limit.txt"_s, 9, ProgramFolder::Links::Follow), std::nullopt);
}

QTEST_GUILESS_MAIN(TestStoryFile)
#include "tst_storyfile.moc"
