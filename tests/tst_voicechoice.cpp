#include "voicechoice.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestVoiceChoice : public QObject
{
    Q_OBJECT

private slots:
    void choosesAMandarinVoice_data();
    void choosesAMandarinVoice();
};

void TestVoiceChoice::choosesAMandarinVoice_data()
{
    // Each voice as "name|locale"; the locale "C" is what espeak-ng's voices get.
    QTest::addColumn<QStringList>("voices");
    QTest::addColumn<QString>("chosen");

    const QStringList espeak{u"Bishnupriya Manipuri|C"_s,
                             u"Chinese (Mandarin, latin as Pinyin)+Adam|C"_s,
                             u"Hakka Chinese|C"_s,
                             u"Chinese (Mandarin, latin as English)+Adam|C"_s,
                             u"Chinese (Cantonese)|yue"_s,
                             u"Chinese (Mandarin, latin as Pinyin)|C"_s,
                             u"Chinese (Mandarin, latin as English)|C"_s,
                             u"English (America)|en-US"_s};
    QStringList reversed = espeak;
    std::reverse(reversed.begin(), reversed.end());

    QTest::newRow("espeak-ng: the plain Mandarin voice")
        << espeak << u"Chinese (Mandarin, latin as English)"_s;
    QTest::newRow("espeak-ng in another order") << reversed << u"Chinese (Mandarin, latin as English)"_s;
    QTest::newRow("only variants") << QStringList{u"Chinese (Mandarin, latin as English)+Zac|C"_s,
                                                  u"Chinese (Mandarin, latin as English)+Adam|C"_s}
                                   << u"Chinese (Mandarin, latin as English)+Adam"_s;
    QTest::newRow("system voices with locales")
        << QStringList{u"Microsoft David Desktop|en-US"_s, u"Microsoft Huihui Desktop|zh-CN"_s}
        << u"Microsoft Huihui Desktop"_s;
    QTest::newRow("mainland before Taiwan")
        << QStringList{u"Microsoft Hanhan|zh-TW"_s, u"Microsoft Yaoyao|zh-CN"_s} << u"Microsoft Yaoyao"_s;
    QTest::newRow("Taiwan Mandarin when alone")
        << QStringList{u"Microsoft Hanhan|zh-TW"_s} << u"Microsoft Hanhan"_s;
    QTest::newRow("Hong Kong voices speak Cantonese")
        << QStringList{u"Microsoft Tracy|zh-HK"_s, u"Microsoft David Desktop|en-US"_s} << QString();
    QTest::newRow("Cantonese and Hakka only")
        << QStringList{u"Chinese (Cantonese)|yue"_s, u"Hakka Chinese|C"_s, u"Chinese (Cantonese)|C"_s}
        << QString();
    QTest::newRow("no Chinese voice") << QStringList{u"English|en-US"_s, u"Deutsch|de-DE"_s} << QString();
    QTest::newRow("no voice at all") << QStringList{} << QString();
}

void TestVoiceChoice::choosesAMandarinVoice()
{
    QFETCH(QStringList, voices);
    QFETCH(QString, chosen);

    QList<VoiceInfo> infos;
    for (const QString &v : voices) {
        const QString locale = v.section(u'|', 1);
        infos.append({v.section(u'|', 0, 0), locale == u"C"_s ? QLocale::c() : QLocale(locale)});
    }
    const std::optional<qsizetype> index = chooseMandarinVoice(infos);
    QCOMPARE(index ? infos.at(*index).name : QString(), chosen);
}

QTEST_GUILESS_MAIN(TestVoiceChoice)
#include "tst_voicechoice.moc"
