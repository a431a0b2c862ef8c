#include "Unit1.h"
#include "readingrecord.h"
#include "storyfile.h"
#include "textcodec.h"
#include "windowdriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Faults in the program folder met by the real window: a story that can't be
// shown leaves the pane and the record as they were, a record that can't be
// written leaves the previous one whole, and nothing ever shows a message.
class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void choosingAStoryMeetsAFault_data();
    void choosingAStoryMeetsAFault();
    void startingMeetsABadRecord_data();
    void startingMeetsABadRecord();

private:
    QByteArray record() const;
    void writeFile(const QString &path, const QByteArray &bytes);
    void onlyTheWindowIsShown(const TForm1 &form);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path();
    QVERIFY(QDir(m_folder).mkpath(u"txt"_s));
    writeFile(storyPath(m_folder, 1), "\xEF\xBB\xBF"
                                      "first story"_ba);
    writeFile(recordPath(m_folder), "1"_ba);
}

QByteArray TestFaults::record() const
{
    QFile f(recordPath(m_folder));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : "<not a readable file>"_ba;
}

void TestFaults::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

void TestFaults::onlyTheWindowIsShown(const TForm1 &form)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(w == &form || !w->isVisible(), qPrintable(u"also shown: "_s + w->windowTitle()));
}

void TestFaults::choosingAStoryMeetsAFault_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");       // what the pane shows afterwards
    QTest::addColumn<QByteArray>("recorded"); // what the record holds afterwards

    const QString before = u"first story"_s;
    QTest::newRow("story folder missing") << u"no txt"_s << before << "1"_ba;
    QTest::newRow("story file missing") << u"missing"_s << before << "1"_ba;
    QTest::newRow("story file a directory") << u"directory"_s << before << "1"_ba;
    QTest::newRow("story file a named pipe") << u"fifo"_s << before << "1"_ba;
    QTest::newRow("story file over the size limit") << u"huge"_s << before << "1"_ba;
    QTest::newRow("story file empty") << u"empty"_s << QString() << "2"_ba;
    QTest::newRow("story file a mark alone") << u"mark"_s << QString() << "2"_ba;
    QTest::newRow("story file binary garbage") << u"garbage"_s << u"\u20AC\uF8F5A"_s << "2"_ba;
    QTest::newRow("record file a directory")
        << u"record directory"_s << u"second story"_s << "<not a readable file>"_ba;
}

void TestFaults::choosingAStoryMeetsAFault()
{
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    QFETCH(QByteArray, recorded);

    const QString story = storyPath(m_folder, 2);
    if (fault == u"no txt"_s) {
        QVERIFY(QDir(m_folder + u"/txt"_s).removeRecursively());
    } else if (fault == u"directory"_s) {
        QVERIFY(QDir().mkpath(story));
    } else if (fault == u"fifo"_s) {
        QCOMPARE(mkfifo(QFile::encodeName(story).constData(), 0600), 0);
    } else if (fault == u"huge"_s) {
        QFile f(story);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(MaxStoryFileBytes + 1));
    } else if (fault == u"empty"_s) {
        writeFile(story, QByteArray());
    } else if (fault == u"mark"_s) {
        writeFile(story, "\xFE\xFF"_ba);
    } else if (fault == u"garbage"_s) {
        writeFile(story, "\x80\xFF"
                         "A\0\x81\x01\xFE"_ba);
    } else if (fault == u"record directory"_s) {
        writeFile(story, "second story"_ba);
        QVERIFY(QFile::remove(recordPath(m_folder)));
        QVERIFY(QDir().mkpath(recordPath(m_folder) + u"/kept"_s));
    }

    TForm1 form(m_folder);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (fault != u"no txt"_s) {
        clickRow(form, 0);
        QCOMPARE(form.Memo1->toPlainText(), u"first story"_s);
        if (fault == u"record directory"_s)
            QVERIFY(QFileInfo(recordPath(m_folder)).isDir());
        else
            QCOMPARE(record(), "1"_ba);
    } else {
        form.Memo1->setPlainText(u"first story"_s);
    }
    clickRow(form, 1);

    QCOMPARE(form.Memo1->toPlainText(), shown);
    QCOMPARE(record(), recorded);
    if (fault == u"record directory"_s)
        QVERIFY(QFileInfo::exists(recordPath(m_folder) + u"/kept"_s));
    // Nothing but the record and the stories is ever left in the folder.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(),
             fault == u"record directory"_s ? 0 : 1);
    onlyTheWindowIsShown(form);
    QVERIFY(form.isVisible());
}

void TestFaults::startingMeetsABadRecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << u"file"_s << QByteArray();
    QTest::newRow("mark alone") << u"file"_s << "\xEF\xBB\xBF"_ba;
    QTest::newRow("line end") << u"file"_s << "12\n"_ba;
    QTest::newRow("letters") << u"file"_s << "twelve"_ba;
    QTest::newRow("past the end") << u"file"_s << "202"_ba;
    QTest::newRow("negative") << u"file"_s << "-5"_ba;
    QTest::newRow("too big") << u"file"_s << "99999999999"_ba;
    QTest::newRow("hex too long") << u"file"_s << "$123456789"_ba;
    QTest::newRow("binary garbage") << u"file"_s << "\x00\x01\x02\xFF\xFE\x80"_ba;
    QTest::newRow("UTF-16 odd bytes") << u"file"_s << "\xFF\xFE\x31"_ba;
    QTest::newRow("invalid UTF-8") << u"file"_s << "\xEF\xBB\xBF\xC0\xAF"_ba;
    QTest::newRow("a directory") << u"directory"_s << QByteArray();
    QTest::newRow("a named pipe") << u"fifo"_s << QByteArray();
    QTest::newRow("over the size limit") << u"huge"_s << QByteArray();
}

void TestFaults::startingMeetsABadRecord()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);

    const QString path = recordPath(m_folder);
    QVERIFY(QFile::remove(path));
    if (kind == u"file"_s) {
        writeFile(path, bytes);
    } else if (kind == u"directory"_s) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"fifo"_s) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(MaxStoryFileBytes + 1));
    }

    TForm1 form(m_folder);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.ListBox1->currentRow(), -1);
    QVERIFY(form.ListBox1->selectedItems().isEmpty());
    QCOMPARE(form.Memo1->toPlainText(), QString());
    QCOMPARE(form.windowTitle(), u"Morrowick软件版1.0.20131113"_s);
    onlyTheWindowIsShown(form);

    // The reader goes on as usual: the next story shown is recorded over the bad
    // record, except where a directory is in its place.
    clickRow(form, 0);
    QCOMPARE(form.Memo1->toPlainText(), u"first story"_s);
    if (kind == u"directory"_s)
        QVERIFY(QFileInfo(path).isDir());
    else
        QCOMPARE(decodeText(record()).text, u"1"_s); // in the encoding that was found
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
