#include "faketexttarget.h"
#include "readingrecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TextEncoding)

namespace {

constexpr int Rows = 202;

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestReadingRecord : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void conversionFollowsTheIntegerRules_data();
    void conversionFollowsTheIntegerRules();
    void restoreSelectsTheRowAfterTheLastStory_data();
    void restoreSelectsTheRowAfterTheLastStory();
    void restoreWithoutRecordSelectsNothing();
    void writeKeepsTheEncodingFoundAtStartUp_data();
    void writeKeepsTheEncodingFoundAtStartUp();
    void secondWriteLeavesOnlyTheSecondNumber();
    void failedWriteKeepsThePreviousRecord_data();
    void failedWriteKeepsThePreviousRecord();
    void fullDiskKeepsThePreviousRecord_data();
    void fullDiskKeepsThePreviousRecord();

private:
    QTemporaryDir m_root;
    QString m_folder;
};

void TestReadingRecord::init()
{
    QVERIFY(m_root.isValid());
    m_folder = m_root.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                               QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(m_folder));
}

void TestReadingRecord::conversionFollowsTheIntegerRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");

    QTest::newRow("12") << u"12"_s << true << 12;
    QTest::newRow("0") << u"0"_s << true << 0;
    QTest::newRow("leading zeros") << u"012"_s << true << 12;
    QTest::newRow("many leading zeros") << u"0000000000000012"_s << true << 12;
    QTest::newRow("leading spaces") << u"   12"_s << true << 12;
    QTest::newRow("plus") << u"+12"_s << true << 12;
    QTest::newRow("spaces then minus") << u"  -7"_s << true << -7;
    QTest::newRow("int max") << u"2147483647"_s << true << 2147483647;
    QTest::newRow("int min") << u"-2147483648"_s << true << int(-2147483648LL);
    QTest::newRow("above int max") << u"2147483648"_s << false << 0;
    QTest::newRow("below int min") << u"-2147483649"_s << false << 0;
    QTest::newRow("huge") << u"99999999999999999999"_s << false << 0;
    QTest::newRow("$C") << u"$C"_s << true << 12;
    QTest::newRow("xc") << u"xc"_s << true << 12;
    QTest::newRow("Xc") << u"Xc"_s << true << 12;
    QTest::newRow("0x0C") << u"0x0C"_s << true << 12;
    QTest::newRow("0Xc") << u"0Xc"_s << true << 12;
    QTest::newRow("$FFFFFFFF is -1") << u"$FFFFFFFF"_s << true << -1;
    QTest::newRow("$7FFFFFFF") << u"$7fffffff"_s << true << 2147483647;
    QTest::newRow("-$C") << u"-$C"_s << true << -12;
    QTest::newRow("-$FFFFFFFF") << u"-$FFFFFFFF"_s << true << 1;
    QTest::newRow("-$80000000 wraps") << u"-$80000000"_s << true << int(-2147483648LL);
    QTest::newRow("+0x10") << u"+0x10"_s << true << 16;
    QTest::newRow("8 significant after zeros") << u"$000FFFFFFFF"_s << true << -1;
    QTest::newRow("9 significant") << u"$100000000"_s << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("spaces only") << u"   "_s << false << 0;
    QTest::newRow("sign alone") << u"-"_s << false << 0;
    QTest::newRow("second sign") << u"+-1"_s << false << 0;
    QTest::newRow("blank after sign") << u"- 1"_s << false << 0;
    QTest::newRow("prefix alone $") << u"$"_s << false << 0;
    QTest::newRow("prefix alone 0x") << u"0x"_s << false << 0;
    QTest::newRow("prefix after zero digits") << u"00x1"_s << false << 0;
    QTest::newRow("non-hex digit") << u"$G"_s << false << 0;
    QTest::newRow("CR LF after") << u"12\r\n"_s << false << 0;
    QTest::newRow("LF after") << u"12\n"_s << false << 0;
    QTest::newRow("blank after") << u"12 "_s << false << 0;
    QTest::newRow("tab before") << u"\t12"_s << false << 0;
    QTest::newRow("decimal point") << u"1.0"_s << false << 0;
    QTest::newRow("full-width digits") << u"１２"_s << false << 0;
    QTest::newRow("NUL after") << QString(u"12\0"_s) << false << 0;
}

void TestReadingRecord::conversionFollowsTheIntegerRules()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);

    const std::optional<qint32> n = parseRecordInteger(text);
    QCOMPARE(n.has_value(), ok);
    if (ok)
        QCOMPARE(*n, value);
}

void TestReadingRecord::restoreSelectsTheRowAfterTheLastStory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("position"); // -1: nothing selected
    QTest::addColumn<QString>("staged");

    QTest::newRow("12") << "12"_ba << 12 << u"12"_s;
    QTest::newRow("0 is the first row") << "0"_ba << 0 << u"0"_s;
    QTest::newRow("201 is the last row") << "201"_ba << 201 << u"201"_s;
    QTest::newRow("202 is past the end") << "202"_ba << -1 << u"202"_s;
    QTest::newRow("negative") << "-1"_ba << -1 << u"-1"_s;
    QTest::newRow("$FFFFFFFF") << "$FFFFFFFF"_ba << -1 << u"$FFFFFFFF"_s;
    QTest::newRow("leading spaces") << "  12"_ba << 12 << u"  12"_s;
    QTest::newRow("012") << "012"_ba << 12 << u"012"_s;
    QTest::newRow("$C") << "$C"_ba << 12 << u"$C"_s;
    QTest::newRow("CR LF after") << "12\r\n"_ba << -1 << u"12\r\n"_s;
    QTest::newRow("LF after becomes CR LF") << "12\n"_ba << -1 << u"12\r\n"_s;
    QTest::newRow("empty") << QByteArray() << -1 << QString();
    QTest::newRow("UTF-8 mark") << "\xEF\xBB\xBF"
                                   "12"_ba
                                << 12 << u"12"_s;
    QTest::newRow("UTF-16 LE mark") << "\xFF\xFE"
                                       "1\0"
                                       "2\0"_ba
                                    << 12 << u"12"_s;
    QTest::newRow("UTF-16 BE mark") << "\xFE\xFF\0"
                                       "1\0"
                                       "2"_ba
                                    << 12 << u"12"_s;
    QTest::newRow("field stops at NUL") << "12\0"
                                           "99"_ba
                                        << 12 << u"12"_s;
    QTest::newRow("GBK text") << "\xCA\xAE\xB6\xFE"_ba << -1 << u"十二"_s;
    QTest::newRow("binary garbage") << "\x00\xFF\xFE\x80\x81"_ba << -1 << QString();
}

void TestReadingRecord::restoreSelectsTheRowAfterTheLastStory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, position);
    QFETCH(QString, staged);

    QVERIFY(writeBytes(recordPath(m_folder), bytes));
    FakeTextTarget field;
    ReadingRecord record(m_folder, &field);
    QCOMPARE(record.restorePosition(Rows).value_or(-1), position);
    QCOMPARE(field.text, staged);
    // Restoring never writes the record.
    QCOMPARE(readBytes(record.path()), bytes);
}

void TestReadingRecord::restoreWithoutRecordSelectsNothing()
{
    ReadingRecord missing(m_folder);
    QCOMPARE(missing.restorePosition(Rows), std::nullopt);
    QVERIFY(!QFile::exists(missing.path()));

    ReadingRecord directory(m_folder);
    QVERIFY(QDir().mkpath(directory.path()));
    QCOMPARE(directory.restorePosition(Rows), std::nullopt);
}

void TestReadingRecord::writeKeepsTheEncodingFoundAtStartUp_data()
{
    QTest::addColumn<QByteArray>("found");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("no record") << QByteArray() << "7"_ba;
    QTest::newRow("plain digits") << "12"_ba
                                  << "7"_ba;
    QTest::newRow("UTF-8") << "\xEF\xBB\xBF"
                              "12"_ba
                           << "\xEF\xBB\xBF"
                              "7"_ba;
    QTest::newRow("UTF-8 even when unreadable") << "\xEF\xBB\xBF"
                                                   "junk"_ba
                                                << "\xEF\xBB\xBF"
                                                   "7"_ba;
    QTest::newRow("UTF-16 LE") << "\xFF\xFE"
                                  "1\0"
                                  "2\0"_ba
                               << "\xFF\xFE"
                                  "7\0"_ba;
    QTest::newRow("UTF-16 BE") << "\xFE\xFF\0"
                                  "1\0"
                                  "2"_ba
                               << "\xFE\xFF\0"
                                  "7"_ba;
}

void TestReadingRecord::writeKeepsTheEncodingFoundAtStartUp()
{
    QFETCH(QByteArray, found);
    QFETCH(QByteArray, written);

    if (!found.isEmpty())
        QVERIFY(writeBytes(recordPath(m_folder), found));
    FakeTextTarget field;
    ReadingRecord record(m_folder, &field);
    record.restorePosition(Rows);

    QVERIFY(record.write(7));
    QCOMPARE(field.text, u"7"_s);
    QCOMPARE(readBytes(record.path()), written);

    // And the next start reads it back.
    ReadingRecord next(m_folder);
    QCOMPARE(next.restorePosition(Rows), std::optional<int>(7));
}

void TestReadingRecord::secondWriteLeavesOnlyTheSecondNumber()
{
    ReadingRecord record(m_folder);
    QVERIFY(record.write(202));
    QVERIFY(record.write(12));
    QCOMPARE(readBytes(record.path()), "12"_ba);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"浏览记录.txt"_s});
}

void TestReadingRecord::failedWriteKeepsThePreviousRecord_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("record is a directory") << u"directory"_s;
    QTest::newRow("program folder missing") << u"missing folder"_s;
}

void TestReadingRecord::failedWriteKeepsThePreviousRecord()
{
    QFETCH(QString, fault);
    QString folder = m_folder;
    if (fault == u"directory"_s)
        QVERIFY(QDir().mkpath(recordPath(folder) + u"/inside"_s));
    else
        folder += u"/gone"_s;

    ReadingRecord record(folder);
    QVERIFY(!record.write(12));
    QVERIFY(!QFileInfo(record.path()).isFile());
    // No temporary file is left behind either.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestReadingRecord::fullDiskKeepsThePreviousRecord_data()
{
    QTest::addColumn<int>("bytesAllowed");
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("one byte fits") << 1;
}

void TestReadingRecord::fullDiskKeepsThePreviousRecord()
{
    QFETCH(int, bytesAllowed);

    ReadingRecord record(m_folder);
    QVERIFY(record.write(12));

    // The file size limit stands in for a full disk: writes past it fail with
    // EFBIG. It applies to the whole process, so the write runs in a child.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytesAllowed), rlim_t(bytesAllowed)};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(record.write(345) ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // the write reported its failure

    QCOMPARE(readBytes(record.path()), "12"_ba);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"浏览记录.txt"_s});
}

QTEST_GUILESS_MAIN(TestReadingRecord)
#include "tst_readingrecord.moc"
