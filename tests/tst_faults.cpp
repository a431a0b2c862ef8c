#include "Unit1.h"
#include "readingrecord.h"
#include "storyfile.h"
#include "testfiles.h"
#include "textcodec.h"
#include "windowdriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    void startingWithEachKindOfRecord_data();
    void startingWithEachKindOfRecord();

private:
    QByteArray record() const { return readBytes(recordPath(m_folder)); }
    void onlyTheWindowIsShown(const TForm1 &form);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path();
    QVERIFY(writeBytes(storyPath(m_folder, 1), "\xEF\xBB\xBF"
                                               "first story"_ba));
    QVERIFY(writeBytes(recordPath(m_folder), "1"_ba));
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
        QVERIFY(putIntruder(story, Intruder::Directory));
    } else if (fault == u"fifo"_s) {
        QVERIFY(putIntruder(story, Intruder::NamedPipe));
    } else if (fault == u"huge"_s) {
        QVERIFY(putIntruder(story, Intruder::Oversized, MaxStoryFileBytes + 1));
    } else if (fault == u"empty"_s) {
        QVERIFY(writeBytes(story, QByteArray()));
    } else if (fault == u"mark"_s) {
        QVERIFY(writeBytes(story, "\xFE\xFF"_ba));
    } else if (fault == u"garbage"_s) {
        QVERIFY(writeBytes(story, "\x80\xFF"
                                  "A\0\x81\x01\xFE"_ba));
    } else if (fault == u"record directory"_s) {
        QVERIFY(writeBytes(story, "second story"_ba));
        QVERIFY(QFile::remove(recordPath(m_folder)));
        QVERIFY(putIntruder(recordPath(m_folder), Intruder::Directory));
    }

    TForm1 form{ProgramFolder(m_folder)};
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

void TestFaults::startingWithEachKindOfRecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("selected");  // the row highlighted, -1 for none
    QTest::addColumn<QString>("field"); // what the hidden field holds

    // What each record text restores to is the record's own table; here the
    // window meets each kind of thing in the record's place.
    QTest::newRow("no record") << u"none"_s << QByteArray() << -1 << QString();
    QTest::newRow("a good record") << u"file"_s << "12"_ba << 12 << u"12"_s;
    QTest::newRow("a bad value") << u"file"_s << "twelve"_ba << -1 << u"twelve"_s;
    QTest::newRow("a directory") << u"directory"_s << QByteArray() << -1 << QString();
    QTest::newRow("a named pipe") << u"fifo"_s << QByteArray() << -1 << QString();
    QTest::newRow("larger than a record can be") << u"huge"_s << QByteArray() << -1 << QString();
    QTest::newRow("ten megabytes of line ends")
        << u"file"_s << QByteArray(10'000'000, '\n') << -1 << QString();
    QTest::newRow("a link to a good record") << u"link"_s << QByteArray() << -1 << QString();
}

void TestFaults::startingWithEachKindOfRecord()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, selected);
    QFETCH(QString, field);

    const QString path = recordPath(m_folder);
    QVERIFY(QFile::remove(path));
    if (kind == u"file"_s)
        QVERIFY(writeBytes(path, bytes));
    else if (kind == u"directory"_s)
        QVERIFY(putIntruder(path, Intruder::Directory));
    else if (kind == u"fifo"_s)
        QVERIFY(putIntruder(path, Intruder::NamedPipe));
    else if (kind == u"huge"_s)
        QVERIFY(putIntruder(path, Intruder::Oversized, MaxStoryFileBytes + 1));
    else if (kind == u"link"_s)
        QVERIFY(writeBytes(m_folder + u"/notes.txt"_s, "12"_ba) && QFile::link(u"notes.txt"_s, path));
    // (A named pipe is not opened here: that would wait for a writer.)
    const auto state = [&path] {
        const QFileInfo info(path);
        return info.isFile() ? readBytes(path) : QByteArray(info.exists() ? "<not a file>" : "<none>");
    };
    const QByteArray before = state();

    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.ListBox1->currentRow(), selected);
    QCOMPARE(form.ListBox1->selectedItems().size(), selected < 0 ? 0 : 1);
    QCOMPARE(form.Memo_Num->toPlainText(), field);
    QCOMPARE(form.Memo1->toPlainText(), QString());
    QCOMPARE(form.windowTitle(), u"Morrowick软件版1.0.20131113"_s);
    QCOMPARE(state(), before);
    onlyTheWindowIsShown(form);

    // The reader goes on as usual: the next story shown is recorded in place
    // of what was there, except a directory.
    clickRow(form, 0);
    QCOMPARE(form.Memo1->toPlainText(), u"first story"_s);
    QCOMPARE(form.Memo_Num->toPlainText(), u"1"_s);
    if (kind == u"directory"_s) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(record(), "1"_ba);
    }
    if (kind == u"link"_s)
        QCOMPARE(readBytes(m_folder + u"/notes.txt"_s), "12"_ba);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
