// The pinyin library: how text is cut into words, the reading rules, slices
// of a text, and the share of characters read right in phrases from the stories.
#include "pinyin.h"
#include "pinyinaccuracy.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPinyin : public QObject
{
    Q_OBJECT

private slots:
    void cutsTextIntoTheLongestWords_data();
    void cutsTextIntoTheLongestWords();
    void readsCharactersAsTheirWordsDo_data();
    void readsCharactersAsTheirWordsDo();
    void givesYiAndBuTheirChangedTones_data();
    void givesYiAndBuTheirChangedTones();
    void leavesAllButHanCharactersAlone_data();
    void leavesAllButHanCharactersAlone();
    void readsASliceAsTheWholeTextDoes();
    void readsAnyTextInOrderAndInPlace();
    void readsMostCharactersOfTheStoriesPhrasesRight();
};

namespace {

QString story(const QString &name)
{
    QFile file(QStringLiteral(STORY_FOLDER) + u"/txt/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode(QStringDecoder::Utf8);
    return decode(file.readAll());
}

QString syllables(QStringView text)
{
    QStringList out;
    for (const pinyin::Reading &r : pinyin::readings(text))
        out << r.syllable;
    return out.join(u' ');
}

// A row of a table of texts and the syllables they are read as.
struct ReadingRow
{
    const char *name;
    const char16_t *text;
    const char *reading;
};

void addReadingRows(std::initializer_list<ReadingRow> rows)
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    for (const ReadingRow &row : rows)
        QTest::newRow(row.name) << QString::fromUtf16(row.text) << QString::fromUtf8(row.reading);
}

} // namespace

void TestPinyin::cutsTextIntoTheLongestWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pieces");
    QTest::newRow("words and a particle") << u"小村子里的孩子"_s << u"小村子|里|的|孩子"_s;
    QTest::newRow("punctuation between runs") << u"从前，有一座山。"_s << u"从前|，|有|一座|山|。"_s;
    // The longest word from the front would take 得当 and leave 面; both cuts
    // have four words, and this one is the likelier.
    QTest::newRow("the likelier of two cuts from the end") << u"我得当面去"_s << u"我|得|当面|去"_s;
    QTest::newRow("the likelier of two cuts from the front") << u"每天都要"_s << u"每天|都|要"_s;
    QTest::newRow("not the taxi driver") << u"他的哥哥"_s << u"他|的|哥哥"_s;
    QTest::newRow("village head") << u"石磨村村长"_s << u"石磨|村|村长"_s;
    QTest::newRow("other characters in one piece") << u"按F5键,再按Tab"_s << u"按|F5|键|,|再|按|Tab"_s;
    QTest::newRow("a character outside the BMP") << u"𠀀山"_s << u"𠀀|山"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestPinyin::cutsTextIntoTheLongestWords()
{
    QFETCH(QString, text);
    QFETCH(QString, pieces);
    QStringList got;
    for (QStringView piece : pinyin::segments(text))
        got << piece.toString();
    QCOMPARE(got.join(u'|'), pieces);
    QCOMPARE(got.join(QString()), text);
}

void TestPinyin::readsCharactersAsTheirWordsDo_data()
{
    addReadingRows({
        {"长 grow", u"长大", "zhǎng dà"},
        {"长 long", u"长短", "cháng duǎn"},
        {"行 bank", u"银行", "yín háng"},
        {"行 walk", u"行走", "xíng zǒu"},
        {"还 still", u"还有", "hái yǒu"},
        {"还 return", u"还书", "huán shū"},
        {"觉 sleep", u"睡觉", "shuì jiào"},
        {"觉 feel", u"觉得", "jué de"},
        {"乐 music", u"音乐", "yīn yuè"},
        {"乐 glad", u"快乐", "kuài lè"},
        {"重 again", u"重新", "chóng xīn"},
        {"重 heavy", u"重要", "zhòng yào"},
        {"好 like", u"好奇", "hào qí"},
        {"好 good", u"好人", "hǎo rén"},
        {"为 for", u"为了", "wèi le"},
        {"为 become", u"成为", "chéng wéi"},
        {"地 particle", u"他慢慢地走", "tā màn màn de zǒu"},
        {"地 after a sound word", u"“啪”地一磕", "pā de yì kē"},
        {"地 land", u"土地", "tǔ dì"},
        {"地 ground after 在", u"栽在地", "zāi zài dì"},
        {"得 particle", u"跑得快", "pǎo de kuài"},
        {"得 get", u"得到", "dé dào"},
        {"得 must", u"得去", "děi qù"},
        {"得 must after a pronoun", u"我得走了", "wǒ děi zǒu le"},
        {"着 particle", u"看着", "kàn zhe"},
        {"着 asleep", u"睡着", "shuì zháo"},
        {"种 seed", u"种子", "zhǒng zi"},
        {"种 plant", u"种树", "zhòng shù"},
        {"neutral suffix", u"桌子", "zhuō zi"},
        {"neutral suffix alone", u"血印子", "xuè yìn zi"},
        {"neutral repeat", u"妈妈", "mā ma"},
        {"neutral plural", u"我们", "wǒ men"},
        {"particles", u"的了吗", "de le ma"},
        {"third tones unchanged", u"你好", "nǐ hǎo"},
        {"exception: a thing", u"买东西", "mǎi dōng xi"},
        {"exception: a character alone", u"我教你", "wǒ jiāo nǐ"},
    });
}

void TestPinyin::readsCharactersAsTheirWordsDo()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QCOMPARE(syllables(text), reading);
}

void TestPinyin::givesYiAndBuTheirChangedTones_data()
{
    addReadingRows({
        {"一 before a fourth tone", u"一个", "yí gè"},
        {"一 before a first tone", u"一天", "yì tiān"},
        {"一 before a third tone, alone", u"一碗", "yì wǎn"},
        {"一 before a fourth tone, alone", u"一跳", "yí tiào"},
        {"ordinal", u"第一", "dì yī"},
        {"ordinal before a word", u"第一个", "dì yī gè"},
        {"number", u"十一", "shí yī"},
        {"last digit of a number", u"二百零一篇", "èr bǎi líng yī piān"},
        {"a string of digits", u"一九四九年", "yī jiǔ sì jiǔ nián"},
        {"end of a phrase", u"统一。", "tǒng yī"},
        {"alone before punctuation", u"一，", "yī"},
        {"between a verb and its repeat", u"看一看", "kàn yi kàn"},
        {"不 before a fourth tone", u"不要", "bú yào"},
        {"不 before a third tone", u"不好", "bù hǎo"},
        {"不 alone before a fourth tone", u"不去", "bú qù"},
        {"不 alone before a second tone", u"不来", "bù lái"},
        {"不 at the end", u"他不。", "tā bù"},
        {"不 between a word and its repeat", u"亮不亮", "liàng bu liàng"},
        {"both", u"一动不动", "yí dòng bú dòng"},
    });
}

void TestPinyin::givesYiAndBuTheirChangedTones()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QCOMPARE(syllables(text), reading);
}

void TestPinyin::leavesAllButHanCharactersAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bracketed");
    QTest::newRow("the example") << u"从前，有一个小村子。"_s
                                 << u"从[cóng]前[qián]，有[yǒu]一[yí]个[gè]小[xiǎo]村[cūn]子[zi]。"_s;
    QTest::newRow("digits, Latin and line ends") << u"按F5\r\n读1遍"_s << u"按[àn]F5\r\n读[dú]1遍[biàn]"_s;
    QTest::newRow("full-width punctuation and spaces") << u"“好！”　"_s << u"“好[hǎo]！”　"_s;
    QTest::newRow("outside the BMP") << u"𠀀"_s << u"𠀀[hē]"_s;
    QTest::newRow("a lone surrogate")
        << QString(QChar(0xD840)) + u"山"_s << QString(QChar(0xD840)) + u"山[shān]"_s;
    QTest::newRow("kana and hangul") << u"かな한"_s << u"かな한"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestPinyin::leavesAllButHanCharactersAlone()
{
    QFETCH(QString, text);
    QFETCH(QString, bracketed);
    QCOMPARE(pinyin::bracketed(text), bracketed);
}

void TestPinyin::readsASliceAsTheWholeTextDoes()
{
    const QString text = story(u"01.txt"_s);
    QVERIFY(text.size() > 1000);
    const QList<pinyin::Reading> whole = pinyin::readings(text);
    QVERIFY(whole.size() > 500);
    // Slices of every length class, their ends falling inside words, between
    // them and on punctuation.
    for (qsizetype from = 0; from < text.size(); from += 97) {
        for (qsizetype length : {1, 2, 3, 40, 700}) {
            const qsizetype to = qMin(text.size(), from + length);
            QList<pinyin::Reading> expected;
            for (const pinyin::Reading &r : whole)
                if (r.position >= from && r.position < to)
                    expected << r;
            const QList<pinyin::Reading> slice = pinyin::readings(text, from, to);
            QCOMPARE(slice.size(), expected.size());
            for (qsizetype i = 0; i < slice.size(); ++i) {
                QCOMPARE(slice[i].position, expected[i].position);
                QCOMPARE(slice[i].syllable, expected[i].syllable);
            }
        }
    }
    QVERIFY(pinyin::readings(text, text.size(), text.size()).isEmpty());
    QVERIFY(pinyin::readings(text, 50, 10).isEmpty());
}

// Random text of characters that take part in the rules, words, other
// characters and surrogates, whole or alone: every reading is of a character
// that has one, in order, and a slice reads as the whole does.
void TestPinyin::readsAnyTextInOrderAndInPlace()
{
    const QString alphabet = u"一不地得子了着长大行还睡觉第十二百零个天要好，。“”a1 𠀀"_s;
    QRandomGenerator random(21);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i) {
            const int pick = random.bounded(alphabet.size() + 2);
            if (pick < alphabet.size())
                text += alphabet[pick];
            else
                text += QChar(pick == alphabet.size() ? 0xD840 : 0xDC00); // a lone surrogate
        }
        const QList<pinyin::Reading> whole = pinyin::readings(text);
        qsizetype end = 0;
        for (const pinyin::Reading &r : whole) {
            QVERIFY2(r.position >= end && r.position + r.length <= text.size(), qPrintable(text));
            QVERIFY(!r.syllable.isEmpty());
            QVERIFY(r.length == 1 ||
                    (text[r.position].isHighSurrogate() && text[r.position + 1].isLowSurrogate()));
            end = r.position + r.length;
        }
        // The text holds no brackets; a regular expression would refuse the lone surrogates.
        QString plain;
        bool inReading = false;
        for (QChar c : pinyin::bracketed(text)) {
            if (c == u'[' || c == u']')
                inReading = c == u'[';
            else if (!inReading)
                plain += c;
        }
        QCOMPARE(plain, text);
        const qsizetype from = random.bounded(int(text.size()) + 1);
        const qsizetype to = from + random.bounded(int(text.size() - from) + 1);
        QList<pinyin::Reading> expected;
        for (const pinyin::Reading &r : whole)
            if (r.position >= from && r.position < to)
                expected << r;
        const QList<pinyin::Reading> slice = pinyin::readings(text, from, to);
        QCOMPARE(slice.size(), expected.size());
        for (qsizetype i = 0; i < slice.size(); ++i)
            QVERIFY2(slice[i].position == expected[i].position && slice[i].syllable == expected[i].syllable,
                     qPrintable(text));
    }
}

// The set is made of hard cases; the floor catches a change that reads more
// of them wrong. The rows read wrong are listed, as the errors left.
void TestPinyin::readsMostCharactersOfTheStoriesPhrasesRight()
{
    qsizetype characters = 0, right = 0;
    for (const AccuracyRow &row : accuracySet) {
        const QString text = QString::fromUtf16(row.text);
        const QStringList want = QString::fromUtf8(row.reading).split(u' ');
        const QList<pinyin::Reading> got = pinyin::readings(text);
        QCOMPARE(got.size(), want.size());
        bool rowRight = true;
        for (qsizetype i = 0; i < got.size(); ++i) {
            ++characters;
            if (got[i].syllable == want[i])
                ++right;
            else
                rowRight = false;
        }
        if (!rowRight)
            qInfo().noquote() << "read wrong:" << text << "as" << syllables(text) << "not" << row.reading;
    }
    QVERIFY(std::size(accuracySet) >= 300);
    const double share = double(right) / double(characters);
    qInfo("%lld of %lld characters right (%.1f%%) in %zu phrases", qint64(right), qint64(characters),
          100.0 * share, std::size(accuracySet));
    QVERIFY2(share >= 0.97, qPrintable(u"%1% right"_s.arg(100.0 * share, 0, 'f', 1)));
}

QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
