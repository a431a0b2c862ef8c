// The pinyin library: how text is cut into words, the reading rules and the
// context rules of pinyin/rules.txt, slices of a text, and the share of
// characters read right in phrases from the stories and in sentences written
// for the purpose.
#include "pinyin.h"
#include "pinyinaccuracy.h"
#include "pinyinprose.h"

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
    void readsTheReportedSentencesRight_data();
    void readsTheReportedSentencesRight();
    void appliesEachContextRule_data();
    void appliesEachContextRule();
    void leavesAllButHanCharactersAlone_data();
    void leavesAllButHanCharactersAlone();
    void readsASliceAsTheWholeTextDoes();
    void readsAnyTextInOrderAndInPlace();
    void readsMostCharactersOfTheStoriesPhrasesRight();
    void readsMostCharactersOfNewSentencesRight();
    void readsMostCharactersOfChildrensProseRight();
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
        {"a reading taken in every word", u"谁家", "shéi jiā"},
        {"a verb said twice", u"看看", "kàn kan"},
        {"a verb said twice with its object", u"摇摇头", "yáo yao tóu"},
        {"a word said twice that is not a verb", u"慢慢", "màn màn"},
        {"a word with a light syllable said as AABB", u"漂漂亮亮", "piào piào liàng liàng"},
        {"the suffix 儿 of a word the list has rarely", u"撒欢儿", "sā huān er"},
        {"grandmother's home, not 婆家", u"外婆家", "wài pó jiā"},
        {"a measure word after a numeral, whatever else it is", u"她扎两根小辫子",
         "tā zā liǎng gēn xiǎo biàn zi"},
        {"过 of what has been done", u"我吃过饭", "wǒ chī guo fàn"},
        {"过 of time passing", u"不知过了多久", "bù zhī guò le duō jiǔ"},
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
        {"between a verb and its repeat, 一等 a word", u"等一等", "děng yi děng"},
        {"not between a verb and its repeat", u"鳞片一片", "lín piàn yí piàn"},
        {"不 of what cannot be done, in a word", u"看不见", "kàn bu jiàn"},
        {"不 of what cannot be done, a word after it", u"想不明白", "xiǎng bu míng bai"},
        {"不 of what cannot be done, cut apart", u"搬不动", "bān bu dòng"},
        {"不 before a verb, not a complement", u"他说不要去", "tā shuō bú yào qù"},
        {"a word of 不 between a word and its repeat", u"能不能", "néng bu néng"},
    });
}

void TestPinyin::givesYiAndBuTheirChangedTones()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QCOMPARE(syllables(text), reading);
}

void TestPinyin::readsTheReportedSentencesRight_data()
{
    // Every example of the reading errors reported by a teacher, in a sentence
    // of its own: the whole sentence is checked, not only the example word.
    addReadingRows({
        {"晚上好 shang", u"妈妈笑着说：“晚上好！”", "mā ma xiào zhe shuō wǎn shang hǎo"},
        {"早上好 shang", u"早上好，小白兔！", "zǎo shang hǎo xiǎo bái tù"},
        {"什么地方 fang", u"你要去什么地方？", "nǐ yào qù shén me dì fang"},
        {"脑袋 dai", u"小狗摇了摇脑袋。", "xiǎo gǒu yáo le yáo nǎo dai"},
        {"大树底下 xia", u"我们坐在大树底下乘凉。", "wǒ men zuò zài dà shù dǐ xia chéng liáng"},
        {"门道 dao", u"爷爷一看就看出了门道。", "yé ye yí kàn jiù kàn chū le mén dao"},
        {"人家 as others", u"人家的东西不能随便拿。", "rén jia de dōng xi bù néng suí biàn ná"},
        {"东西 as directions", u"村子东西两头各有一口井。", "cūn zi dōng xī liǎng tóu gè yǒu yì kǒu jǐng"},
        {"一层又一层", u"雪下了一层又一层。", "xuě xià le yì céng yòu yì céng"},
        {"一年级", u"一年级的小朋友排好了队。", "yī nián jí de xiǎo péng you pái hǎo le duì"},
        {"我上一年级", u"我上一年级了。", "wǒ shàng yī nián jí le"},
        {"从一数到一百", u"小明从一数到一百。", "xiǎo míng cóng yī shǔ dào yì bǎi"},
        {"种了一棵树", u"爷爷在院子里种了一棵树。", "yé ye zài yuàn zi lǐ zhòng le yì kē shù"},
        {"缝扣子", u"妈妈在给我缝扣子。", "mā ma zài gěi wǒ féng kòu zi"},
        {"缝衣服", u"奶奶坐在灯下缝衣服。", "nǎi nai zuò zài dēng xià féng yī fu"},
        {"照了一张相", u"我们在公园里照了一张相。", "wǒ men zài gōng yuán lǐ zhào le yì zhāng xiàng"},
        {"只剩下", u"盘子里只剩下一个苹果了。", "pán zi lǐ zhǐ shèng xià yí gè píng guǒ le"},
        {"只知道", u"小猫只知道玩。", "xiǎo māo zhǐ zhī dào wán"},
        {"得了一百分", u"我考试得了一百分！", "wǒ kǎo shì dé le yì bǎi fēn"},
        {"找不着", u"小熊找不着家了。", "xiǎo xióng zhǎo bu zháo jiā le"},
        {"够不着", u"苹果挂得太高，我够不着。", "píng guǒ guà de tài gāo wǒ gòu bu zháo"},
        {"扇风", u"她拿着扇子给奶奶扇风。", "tā ná zhe shàn zi gěi nǎi nai shān fēng"},
        {"扇得胳膊都酸了", u"天太热了，我扇得胳膊都酸了。", "tiān tài rè le wǒ shān de gē bo dōu suān le"},
        {"屏着气", u"小猫屏着气，一动不动。", "xiǎo māo bǐng zhe qì yí dòng bú dòng"},
        {"晕车吐了", u"弟弟晕车吐了。", "dì di yùn chē tù le"},
        {"薄荷", u"院子里种着薄荷。", "yuàn zi lǐ zhòng zhe bò he"},
        {"一场雨", u"昨天下了一场雨。", "zuó tiān xià le yì cháng yǔ"},
        {"一场雪", u"冬天下了一场雪。", "dōng tiān xià le yì cháng xuě"},
        {"流了一点儿血", u"我的手指流了一点儿血。", "wǒ de shǒu zhǐ liú le yì diǎn er xiě"},
        {"闷闷地说", u"他闷闷地说：“我不去了。”", "tā mèn mèn de shuō wǒ bú qù le"},
        {"干活", u"爸爸在地里干活。", "bà ba zài dì lǐ gàn huó"},
        {"数数", u"我们一起来数数。", "wǒ men yì qǐ lái shǔ shù"},
        {"数了数", u"他把糖数了数，一共十颗。", "tā bǎ táng shǔ le shǔ yí gòng shí kē"},
        {"倒了一杯水", u"哥哥给我倒了一杯水。", "gē ge gěi wǒ dào le yì bēi shuǐ"},
        {"风车转得飞快", u"风一吹，风车转得飞快。", "fēng yì chuī fēng chē zhuàn de fēi kuài"},
        {"山里长着人参", u"山里长着人参。", "shān lǐ zhǎng zhe rén shēn"},
    });
}

void TestPinyin::readsTheReportedSentencesRight()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    QCOMPARE(syllables(text), reading);
}

// Each rule of rules.txt on its own example: the marked word is read as the
// rule says, so a rule that another rule or a cut of the text hides fails here.
void TestPinyin::appliesEachContextRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<QStringList>("reading");
    QFile file(QStringLiteral(STORY_FOLDER) + u"/pinyin/rules.txt"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringDecoder decode(QStringDecoder::Utf8);
    const QStringList lines = QString(decode(file.readAll())).split(u'\n');
    int rules = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (lines[n].isEmpty() || lines[n].startsWith(u'#'))
            continue;
        const QStringList fields = lines[n].split(u'\t');
        QCOMPARE(fields.size(), 6);
        QString example = fields[4];
        const qsizetype at = example.indexOf(u'【');
        example.remove(u'【').remove(u'】');
        QTest::addRow("line %lld: %s", n + 1, qPrintable(fields[0]))
            << example << at << fields[3].split(u' ');
        ++rules;
    }
    QVERIFY(rules > 50);
}

void TestPinyin::appliesEachContextRule()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, at);
    QFETCH(QStringList, reading);
    const QList<pinyin::Reading> got = pinyin::readings(text);
    for (qsizetype i = 0; i < reading.size(); ++i) {
        if (reading[i] == u"-")
            continue;
        const auto it = std::find_if(got.begin(), got.end(),
                                     [&](const pinyin::Reading &r) { return r.position == at + i; });
        QVERIFY(it != got.end());
        QCOMPARE(it->syllable, reading[i]);
    }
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

namespace {

// The share of characters read right in a set, the rows read wrong listed as
// the errors left. A syllable of a set may give two readings, separated by |,
// where both are right.
template <std::size_t N> double shareRight(const AccuracyRow (&set)[N])
{
    qsizetype characters = 0, right = 0;
    for (const AccuracyRow &row : set) {
        const QString text = QString::fromUtf16(row.text);
        const QStringList want = QString::fromUtf8(row.reading).split(u' ');
        const QList<pinyin::Reading> got = pinyin::readings(text);
        if (got.size() != want.size()) {
            qWarning().noquote() << "not one reading a character:" << text;
            return 0;
        }
        bool rowRight = true;
        for (qsizetype i = 0; i < got.size(); ++i) {
            ++characters;
            if (want[i].split(u'|').contains(got[i].syllable))
                ++right;
            else
                rowRight = false;
        }
        if (!rowRight)
            qInfo().noquote() << "read wrong:" << text << "as" << syllables(text) << "not" << row.reading;
    }
    const double share = double(right) / double(characters);
    qInfo("%lld of %lld characters right (%.1f%%) in %zu rows", qint64(right), qint64(characters),
          100.0 * share, N);
    return share;
}

} // namespace

// The set is made of hard cases; the floor catches a change that reads more
// of them wrong.
void TestPinyin::readsMostCharactersOfTheStoriesPhrasesRight()
{
    QVERIFY(std::size(accuracySet) >= 300);
    const double share = shareRight(accuracySet);
    QVERIFY2(share >= 0.995, qPrintable(u"%1% right"_s.arg(100.0 * share, 0, 'f', 1)));
}

// Whole sentences of children's prose written while the rules were made (so
// not a blind measure): a floor against a change that breaks ordinary text.
void TestPinyin::readsMostCharactersOfNewSentencesRight()
{
    QVERIFY(std::size(sentenceSet) >= 80);
    const double share = shareRight(sentenceSet);
    QVERIFY2(share >= 0.997, qPrintable(u"%1% right"_s.arg(100.0 * share, 0, 'f', 1)));
}

// Larger sets of children's prose, each judged before the reader read it; the
// rules made since were tried on them, so they too guard rather than measure.
void TestPinyin::readsMostCharactersOfChildrensProseRight()
{
    QVERIFY(std::size(proseSet) >= 400);
    QVERIFY(std::size(everydayProseSet) >= 400);
    for (const double share : {shareRight(proseSet), shareRight(laterProseSet), shareRight(everydayProseSet),
                               shareRight(everydayLaterSet), shareRight(everydayLastSet)})
        QVERIFY2(share >= 0.997, qPrintable(u"%1% right"_s.arg(100.0 * share, 0, 'f', 2)));
}

QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
