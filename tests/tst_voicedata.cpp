#include "voicedata.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestVoiceData : public QObject
{
    Q_OBJECT

private slots:
    void judgesTheDataFolder_data();
    void judgesTheDataFolder();
};

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray sumLine(const QByteArray &bytes, const QByteArray &name)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  " + name + '\n';
}

} // namespace

// A folder like the one the build lays out (a phoneme table, a dictionary, a
// voice file in a subfolder and their sums), changed as each row says.
void TestVoiceData::judgesTheDataFolder_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("fault"); // empty: the data is whole

    QTest::newRow("as laid out") << u""_s << u""_s;
    QTest::newRow("sums with CR LF line ends") << u"crlf"_s << u""_s;
    QTest::newRow("no sums") << u"no sums"_s << u"no SHA256SUMS"_s;
    QTest::newRow("empty sums") << u"empty sums"_s << u"SHA256SUMS lists nothing"_s;
    QTest::newRow("a file missing") << u"no dictionary"_s << u"cmn_dict is missing"_s;
    QTest::newRow("a file cut short") << u"short table"_s << u"phondata is damaged"_s;
    QTest::newRow("a file changed, same size") << u"changed voice"_s << u"lang/sit/cmn is damaged"_s;
    QTest::newRow("a folder where a file should be") << u"folder for file"_s << u"cmn_dict is missing"_s;
    QTest::newRow("a line without its name") << u"no name"_s << u"a damaged line in SHA256SUMS"_s;
    QTest::newRow("a line with a short sum") << u"short sum"_s << u"a damaged line in SHA256SUMS"_s;
    QTest::newRow("a line with one space") << u"one space"_s << u"a damaged line in SHA256SUMS"_s;
}

void TestVoiceData::judgesTheDataFolder()
{
    QFETCH(QString, change);
    QFETCH(QString, fault);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    const QByteArray table(5000, 'p'), dictionary("cmn dictionary"), voice("name Chinese\nlanguage cmn\n");
    write(folder + u"/phondata"_s, table);
    write(folder + u"/cmn_dict"_s, dictionary);
    write(folder + u"/lang/sit/cmn"_s, voice);
    QByteArray sums =
        sumLine(table, "phondata") + sumLine(dictionary, "cmn_dict") + sumLine(voice, "lang/sit/cmn");

    if (change == u"crlf")
        sums.replace("\n", "\r\n");
    else if (change == u"empty sums")
        sums = "\n";
    else if (change == u"no dictionary")
        QVERIFY(QFile::remove(folder + u"/cmn_dict"_s));
    else if (change == u"short table")
        write(folder + u"/phondata"_s, table.left(1000));
    else if (change == u"changed voice")
        write(folder + u"/lang/sit/cmn"_s, QByteArray(voice).replace("cmn", "yue"));
    else if (change == u"folder for file") {
        QVERIFY(QFile::remove(folder + u"/cmn_dict"_s));
        QVERIFY(QDir(folder).mkdir(u"cmn_dict"_s));
    } else if (change == u"no name")
        sums += sumLine("x", "").trimmed() + '\n';
    else if (change == u"short sum")
        sums += "0123abcd  phondata\n";
    else if (change == u"one space")
        sums += sumLine(table, "phondata").replace("  ", " ");
    if (change != u"no sums")
        write(folder + u"/SHA256SUMS"_s, sums);

    QCOMPARE(voiceDataFault(folder).value_or(QString()), fault);
}

QTEST_GUILESS_MAIN(TestVoiceData)
#include "tst_voicedata.moc"
