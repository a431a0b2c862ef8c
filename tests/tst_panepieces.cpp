#include "panepiecescheck.h"

#include <QTest>

using namespace Qt::StringLiterals;

// How a story is cut into the pane's paragraphs: never losing or adding a
// character, never splitting what must stay together, and bounding what the
// pane has to lay out at once.
class TestPanePieces : public QObject
{
    Q_OBJECT

private slots:
    void piecesGiveBackTheWholeStory_data();
    void piecesGiveBackTheWholeStory();
    void linesAreCutWhereTheyCouldWrap_data();
    void linesAreCutWhereTheyCouldWrap();
    void storyWithTooManyLinesHasThemGrouped();
};

void TestPanePieces::piecesGiveBackTheWholeStory_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("column"); // the length of the paragraph the text goes into
    QTest::addColumn<bool>("cut");         // whether any line is cut into pieces

    const qsizetype piece = PanePieces::MaxPiece;
    QTest::newRow("short lines stay one paragraph each")
        << u"一\r\n二\r\n\r\n三\r\n"_s << qsizetype(0) << false;
    QTest::newRow("a line just fitting")
        << u"word "_s.repeated(piece / 5) + u"w\r\nb"_s << qsizetype(0) << false;
    QTest::newRow("a line just too long") << u"word "_s.repeated(piece / 5 + 1) << qsizetype(0) << true;
    // Long paragraphs of prose are shown whole.
    QTest::newRow("a paragraph of 50,000 Chinese characters")
        << u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，它把松果藏进树洞。"_s.repeated(1800).first(50000)
        << qsizetype(0) << false;
    QTest::newRow("a paragraph of 50,000 characters of words")
        << u"The fox ran over the hill. "_s.repeated(1900).first(50000) << qsizetype(0) << false;
    QTest::newRow("a stretch that can't wrap just fitting")
        << (QString(PanePieces::MaxRun - 1, u'a') + u' ').repeated(20) << qsizetype(0) << false;
    QTest::newRow("a stretch that can't wrap too long")
        << u"word "_s.repeated(100) + QString(PanePieces::MaxRun + 1, u'a') << qsizetype(0) << true;
    QTest::newRow("a line of one letter") << QString(5 * piece + 7, u'a') << qsizetype(0) << true;
    QTest::newRow("words on one line")
        << u"the fox ran over the hill "_s.repeated(6000) << qsizetype(0) << true;
    QTest::newRow("Chinese on one line")
        << u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，它把松果藏进树洞。"_s.repeated(3000) << qsizetype(0)
        << true;
    QTest::newRow("surrogate pairs on one line") << u"😀"_s.repeated(3 * piece + 1) << qsizetype(0) << true;
    QTest::newRow("surrogate pairs after an odd start")
        << u"a"_s + u"😀"_s.repeated(3 * piece) << qsizetype(0) << true;
    QTest::newRow("lone surrogates") << QString(3 * piece, QChar(0xD800)) + QString(7, QChar(0xDC00))
                                     << qsizetype(0) << true;
    QTest::newRow("thousands of marks on one base")
        << u"x\r\na"_s + QString(10000, QChar(0x0301)) + u"b\r\n"_s << qsizetype(0) << true;
    QTest::newRow("marks outside the BMP on one base")
        << u"a"_s + QString::fromUcs4(U"\U0001D167").repeated(1000) << qsizetype(0) << true;
    // Found by fuzzing: emoji, marks outside the BMP and stray surrogate halves.
    const QString fuzzed = [] {
        const QString e = u"😀"_s, m = u"\U0001D167"_s;
        const auto units = [](std::initializer_list<char16_t> u) {
            return QString(reinterpret_cast<const QChar *>(u.begin()), qsizetype(u.size()));
        };
        return (e.repeated(15) + units({0xD83D, 0xD800, 0xDE00}) + e.repeated(16) + units({0x103D, 0xDE00}) +
                e.repeated(3) + units({0xD83D, 0x3100}) + e.repeated(9) + m.repeated(9) + units({0xDD34}) +
                m.repeated(2) + units({0xD8DC, 0xDD67}) + m.repeated(9) + units({0xD839, 0xDD67}) +
                m.repeated(35))
            .repeated(640);
    }();
    QTest::newRow("emoji, marks outside the BMP and stray halves") << fuzzed << qsizetype(0) << true;
    QTest::newRow("marks on many bases")
        << (u"a"_s + QString(20, QChar(0x0301))).repeated(1000) << qsizetype(0) << true;
    QTest::newRow("line separators of the story")
        << QString(3 * piece, QChar::LineSeparator) << qsizetype(0) << true;
    QTest::newRow("lone CR and LF as a paste has them") << u"a\rb\nc\r\n\n\rd"_s << qsizetype(0) << false;
    QTest::newRow("a paste into a long paragraph") << QString(100, u'b') << piece - 10 << true;
    QTest::newRow("Arabic and Chinese by turns") << u"\u0600国"_s.repeated(piece) << qsizetype(0) << true;
    QTest::newRow("Thai and Chinese by turns, lines of prose between")
        << (u"\u0e01国"_s.repeated(3000) + u"\n小河边住着一只青蛙。\n"_s).repeated(3) << qsizetype(0) << true;
    QTest::newRow("Latin and Chinese by turns, just fitting")
        << u"a国"_s.repeated(PanePieces::MaxScriptRuns / 2) << qsizetype(0) << false;
    QTest::newRow("Latin and Chinese by turns, just too many")
        << u"a国"_s.repeated(PanePieces::MaxScriptRuns / 2) + u"a"_s << qsizetype(0) << true;
    QTest::newRow("scripts by turns with marks and punctuation among them")
        << u"\u0600\u064b，国。"_s.repeated(piece / 4) << qsizetype(0) << true;
    QTest::newRow("empty") << QString() << qsizetype(0) << false;
}

void TestPanePieces::piecesGiveBackTheWholeStory()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, column);
    QFETCH(bool, cut);

    const QString expected = withLfLineEnds(text);

    // In small batches and large, so that a batch ends anywhere a piece can.
    const QList<std::pair<qsizetype, qsizetype>> batchSizes{
        {1, 1000}, {1000, 1000}, {16384, 2}, {65536, 2000}};
    for (const auto &[batchUnits, batchParagraphs] : batchSizes) {
        const QList<PaneParagraph> paragraphs = paneParagraphs(text, column, batchUnits, batchParagraphs);
        QVERIFY(!paragraphs.isEmpty());
        QCOMPARE(joinedParagraphs(paragraphs), expected);

        bool anyCut = false;
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            anyCut = anyCut || paragraphs[i].continuesLine;
            const QString fault = paragraphFault(paragraphs, i, column);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QCOMPARE(anyCut, cut);
    }
}

void TestPanePieces::linesAreCutWhereTheyCouldWrap_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("pieceEnd");    // what every piece but the last ends with
    QTest::addColumn<QString>("neverStarts"); // what no piece starts with
    QTest::addColumn<qsizetype>("shortest");  // how long every piece but the last is at least

    // Never a sliver: a piece is at least half as long as it may be.
    const qsizetype half = PanePieces::MaxPiece / 2;
    QTest::newRow("after a space") << u"the fox ran over the hill "_s.repeated(6000) << u" "_s << u" "_s
                                   << half;
    QTest::newRow("never before a comma between Chinese characters")
        << u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，"_s.repeated(8000) << QString() << u"，"_s << half;
    QTest::newRow("at the end of a Chinese sentence")
        << u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，它把松果藏进树洞。"_s.repeated(6000) << u"。"_s
        << u"，"_s << PanePieces::MaxPiece - PanePieces::SentenceReach;
    QTest::newRow("at the end of a sentence of words")
        << u"The little fox ran over the hill, and found a singing pine cone. "_s.repeated(3000) << u". "_s
        << u" "_s << PanePieces::MaxPiece - PanePieces::SentenceReach;
    QTest::newRow("between marked characters, never inside one")
        << (u"e"_s + QChar(0x0301)).repeated(5000) << QString(QChar(0x0301)) << QString(QChar(0x0301))
        << PanePieces::MaxRun - PanePieces::MaxCluster;
    QTest::newRow("a line of letters in runs")
        << QString(100000, u'a') << u"a"_s << QString() << PanePieces::MaxRun;
}

void TestPanePieces::linesAreCutWhereTheyCouldWrap()
{
    QFETCH(QString, line);
    QFETCH(QString, pieceEnd);
    QFETCH(QString, neverStarts);
    QFETCH(qsizetype, shortest);

    const QList<PaneParagraph> paragraphs = paneParagraphs(line, 0, 16384);
    QVERIFY(paragraphs.size() > 2);
    for (qsizetype i = 0; i + 1 < paragraphs.size(); ++i) {
        QVERIFY(paragraphs[i + 1].continuesLine);
        QVERIFY2(paragraphs[i].text.endsWith(pieceEnd), qPrintable(u"piece %1"_s.arg(i)));
        QVERIFY2(neverStarts.isEmpty() || !paragraphs[i + 1].text.startsWith(neverStarts),
                 qPrintable(u"piece %1"_s.arg(i + 1)));
        QVERIFY2(paragraphs[i].text.size() >= shortest, qPrintable(u"piece %1"_s.arg(i)));
    }
}

void TestPanePieces::storyWithTooManyLinesHasThemGrouped()
{
    const qsizetype lines = 3 * PanePieces::MaxParagraphs + 5;
    const QString text = u"第1行\r\n"_s.repeated(lines) + u"end"_s;
    const QList<PaneParagraph> paragraphs = paneParagraphs(text, 0, 16384);

    QVERIFY(paragraphs.size() <= PanePieces::MaxParagraphs + 1);
    QCOMPARE(joinedParagraphs(paragraphs), withLfLineEnds(text));
    // A story within the limit keeps one paragraph a line.
    const QString fewer = u"第1行\r\n"_s.repeated(PanePieces::MaxParagraphs - 1);
    QCOMPARE(paneParagraphs(fewer, 0, 16384).size(), PanePieces::MaxParagraphs);
}

QTEST_GUILESS_MAIN(TestPanePieces)
#include "tst_panepieces.moc"
