#include "sentences.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSentences : public QObject
{
    Q_OBJECT

private slots:
    void splitsTextIntoSentences_data();
    void splitsTextIntoSentences();
    void rangesCountUtf16Units();
};

void TestSentences::splitsTextIntoSentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sentences");

    QTest::newRow("chinese full stops")
        << u"从前有座山。山上有座庙。"_s << QStringList{u"从前有座山。"_s, u"山上有座庙。"_s};
    QTest::newRow("chinese question and exclamation")
        << u"你好吗？我很好！真的"_s << QStringList{u"你好吗？"_s, u"我很好！"_s, u"真的"_s};
    QTest::newRow("western ends") << u"Once upon a time. There was a hill! Was it? Yes"_s
                                  << QStringList{u"Once upon a time."_s, u"There was a hill!"_s, u"Was it?"_s,
                                                 u"Yes"_s};
    QTest::newRow("run of marks is one end")
        << u"什么？！不会吧。真的?!"_s << QStringList{u"什么？！"_s, u"不会吧。"_s, u"真的?!"_s};
    QTest::newRow("closing quote after the mark")
        << u"他说：“我们走吧。”她点点头。"_s << QStringList{u"他说：“我们走吧。”"_s, u"她点点头。"_s};
    QTest::newRow("closers after closers")
        << u"（“好！”）然后呢"_s << QStringList{u"（“好！”）"_s, u"然后呢"_s};
    QTest::newRow("corner brackets") << u"「走吧。」『好。』"_s
                                     << QStringList{u"「走吧。」"_s, u"『好。』"_s};
    QTest::newRow("single curly quote") << u"‘是你吗？’他问。"_s << QStringList{u"‘是你吗？’"_s, u"他问。"_s};
    QTest::newRow("western quotes") << u"\"Run!\" she said. 'Now.' Go"_s
                                    << QStringList{u"\"Run!\""_s, u"she said."_s, u"'Now.'"_s, u"Go"_s};
    QTest::newRow("quote opening after the mark stays with the next sentence")
        << u"他笑了。“好啊。”"_s << QStringList{u"他笑了。"_s, u"“好啊。”"_s};
    QTest::newRow("chinese ellipsis")
        << u"他想了想……又说好。"_s << QStringList{u"他想了想……"_s, u"又说好。"_s};
    QTest::newRow("ellipsis in a quote")
        << u"“可是……”他停住了。"_s << QStringList{u"“可是……”"_s, u"他停住了。"_s};
    QTest::newRow("midline ellipsis") << u"嗯⋯⋯好吧。"_s << QStringList{u"嗯⋯⋯"_s, u"好吧。"_s};
    QTest::newRow("western ellipsis")
        << u"Wait... what? Oh."_s << QStringList{u"Wait..."_s, u"what?"_s, u"Oh."_s};
    QTest::newRow("numbers and addresses keep their points")
        << u"水深3.5米。网址是www.example.org，记住了。"_s
        << QStringList{u"水深3.5米。"_s, u"网址是www.example.org，记住了。"_s};
    QTest::newRow("paragraphs and empty lines")
        << u"小狐狸\n\n从前有一只小狐狸。\n\n\n它很聪明\n"_s
        << QStringList{u"小狐狸"_s, u"从前有一只小狐狸。"_s, u"它很聪明"_s};
    QTest::newRow("indentation and spaces are left out")
        << u"　　从前，有一只小狐狸。  它很聪明。　\n"_s
        << QStringList{u"从前，有一只小狐狸。"_s, u"它很聪明。"_s};
    QTest::newRow("last sentence without an end mark")
        << u"开头。结尾没有句号"_s << QStringList{u"开头。"_s, u"结尾没有句号"_s};
    QTest::newRow("white space alone") << u"  \n\t\n　　\n \u00A0 "_s << QStringList{};
    QTest::newRow("empty text") << QString() << QStringList{};
    QTest::newRow("byte-order mark") << u"\uFEFF序言。"_s << QStringList{u"序言。"_s};
    QTest::newRow("marks alone on a line") << u"……\n完。"_s << QStringList{u"……"_s, u"完。"_s};
    QTest::newRow("CR LF line ends") << u"一。\r\n二\r\n"_s << QStringList{u"一。"_s, u"二"_s};
    QTest::newRow("paragraph separator") << u"一\u2029二。"_s << QStringList{u"一"_s, u"二。"_s};
    // A line without end marks is said in parts: at the last pause of each
    // part's second half, else at the longest a sentence is said.
    const QString clause = u"小河弯弯流过村子"_s + u"，"_s;
    const QString clauses = clause.repeated(2 * MaxSentenceUnits / clause.size());
    const qsizetype firstCut = (MaxSentenceUnits / clause.size()) * clause.size();
    QTest::newRow("a long line of clauses")
        << clauses
        << QStringList{clauses.first(firstCut), clauses.sliced(firstCut, firstCut),
                       clauses.sliced(2 * firstCut)};
    const QString unbroken = QString(MaxSentenceUnits + 10, u'字');
    QTest::newRow("a long line with no pause at all")
        << unbroken << QStringList{unbroken.first(MaxSentenceUnits), unbroken.sliced(MaxSentenceUnits)};
    const QString pairs = u"𠀀"_s.repeated(MaxSentenceUnits);
    QTest::newRow("a long line of surrogate pairs")
        << pairs << QStringList{pairs.first(MaxSentenceUnits), pairs.sliced(MaxSentenceUnits)};
    const QString pausedEarly = QString(100, u'字') + u"，"_s + QString(MaxSentenceUnits, u'字');
    QTest::newRow("a pause in the first half only does not cut there")
        << pausedEarly
        << QStringList{pausedEarly.first(MaxSentenceUnits), pausedEarly.sliced(MaxSentenceUnits)};
}

void TestSentences::splitsTextIntoSentences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sentences);

    const QList<Sentence> found = splitSentences(text);
    QStringList texts;
    qsizetype previousEnd = 0;
    for (const Sentence &s : found) {
        QVERIFY2(s.start >= previousEnd && s.length > 0, "sentences run forward without overlapping");
        previousEnd = s.end();
        texts << text.mid(s.start, s.length);
    }
    QVERIFY(previousEnd <= text.size());
    QCOMPARE(texts, sentences);
}

void TestSentences::rangesCountUtf16Units()
{
    // U+20000 takes two code units, as it does in a text document.
    const QString text = u"𠀀字。 好。"_s;
    QCOMPARE(splitSentences(text), (QList<Sentence>{{0, 4}, {5, 2}}));
}

QTEST_GUILESS_MAIN(TestSentences)
#include "tst_sentences.moc"
