#include "Unit1.h"
#include "listbox.h"
#include "readingrecord.h"
#include "storyfile.h"
#include "storymemo.h"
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
    QTest::addColumn<Occupant>("story"); // what stands in story 2's place
    QTest::addColumn<QByteArray>("storyBytes");
    QTest::addColumn<Occupant>("record");     // and in the record's
    QTest::addColumn<QString>("shown");       // what the pane shows afterwards
    QTest::addColumn<QByteArray>("recorded"); // what the record holds afterwards

    const QString before = u"first story"_s;
    const QByteArray one = "1"_ba;
    QTest::newRow("story file missing")
        << Occupant::Nothing << QByteArray() << Occupant::File << before << one;
    QTest::newRow("story file a directory")
        << Occupant::Directory << QByteArray() << Occupant::File << before << one;
    QTest::newRow("story file a named pipe")
        << Occupant::NamedPipe << QByteArray() << Occupant::File << before << one;
    QTest::newRow("story file over the size limit")
        << Occupant::Oversized << QByteArray() << Occupant::File << before << one;
    QTest::newRow("story file empty")
        << Occupant::File << QByteArray() << Occupant::File << QString() << "2"_ba;
    QTest::newRow("story file a mark alone")
        << Occupant::File << "\xFE\xFF"_ba << Occupant::File << QString() << "2"_ba;
    QTest::newRow("story file binary garbage") << Occupant::File
                                               << "\x80\xFF"
                                                  "A\0\x81\x01\xFE"_ba
                                               << Occupant::File << u"\u20AC\uF8F5A"_s << "2"_ba;
    QTest::newRow("record file a directory") << Occupant::File << "second story"_ba << Occupant::Directory
                                             << u"second story"_s << "<not a file>"_ba;
}

void TestFaults::choosingAStoryMeetsAFault()
{
    QFETCH(Occupant, story);
    QFETCH(QByteArray, storyBytes);
    QFETCH(Occupant, record);
    QFETCH(QString, shown);
    QFETCH(QByteArray, recorded);

    QVERIFY(occupy(storyPath(m_folder, 2), story, storyBytes, MaxStoryFileBytes));
    QVERIFY(occupy(recordPath(m_folder), record, "1"_ba));

    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    clickRow(form, 0);
    QCOMPARE(form.Memo1->toPlainText(), u"first story"_s);
    const QByteArray before = occupantState(recordPath(m_folder));
    clickRow(form, 1);

    QCOMPARE(form.Memo1->toPlainText(), shown);
    QCOMPARE(occupantState(recordPath(m_folder)), recorded);
    if (record == Occupant::Directory) {
        QCOMPARE(occupantState(recordPath(m_folder)), before);
        QVERIFY(QFileInfo::exists(recordPath(m_folder) + u"/kept"_s));
    }
    // Nothing but the record and the stories is ever left in the folder.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(),
             record == Occupant::Directory ? 0 : 1);
    onlyTheWindowIsShown(form);
    QVERIFY(form.isVisible());
}

void TestFaults::startingWithEachKindOfRecord_data()
{
    QTest::addColumn<Occupant>("occupant");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("selected");  // the row highlighted, -1 for none
    QTest::addColumn<QString>("field"); // what the hidden field holds

    // What each record text restores to is the record's own table; here the
    // window meets each kind of thing in the record's place.
    QTest::newRow("no record") << Occupant::Nothing << QByteArray() << -1 << QString();
    QTest::newRow("a good record") << Occupant::File << "12"_ba << 12 << u"12"_s;
    QTest::newRow("a bad value") << Occupant::File << "twelve"_ba << -1 << u"twelve"_s;
    QTest::newRow("a directory") << Occupant::Directory << QByteArray() << -1 << QString();
    QTest::newRow("a named pipe") << Occupant::NamedPipe << QByteArray() << -1 << QString();
    QTest::newRow("larger than a record can be") << Occupant::Oversized << QByteArray() << -1 << QString();
    QTest::newRow("ten megabytes of line ends")
        << Occupant::File << QByteArray(10'000'000, '\n') << -1 << QString();
    QTest::newRow("a link to a good record") << Occupant::LinkToFile << "12"_ba << -1 << QString();
}

void TestFaults::startingWithEachKindOfRecord()
{
    QFETCH(Occupant, occupant);
    QFETCH(QByteArray, bytes);
    QFETCH(int, selected);
    QFETCH(QString, field);

    const QString path = recordPath(m_folder);
    QVERIFY(occupy(path, occupant, bytes, MaxRecordFileBytes));
    const QByteArray before = occupantState(path);

    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.ListBox1->currentRow(), selected);
    QCOMPARE(form.ListBox1->selectedItems().size(), selected < 0 ? 0 : 1);
    QCOMPARE(form.Memo_Num->toPlainText(), field);
    QCOMPARE(form.Memo1->toPlainText(), QString());
    QCOMPARE(form.windowTitle(), u"Morrowick软件版1.0.20131113"_s);
    QCOMPARE(occupantState(path), before);
    onlyTheWindowIsShown(form);

    // The reader goes on as usual: the next story shown is recorded in place
    // of what was there, except a directory.
    clickRow(form, 0);
    QCOMPARE(form.Memo1->toPlainText(), u"first story"_s);
    QCOMPARE(form.Memo_Num->toPlainText(), u"1"_s);
    QCOMPARE(occupantState(path), occupant == Occupant::Directory ? "<not a file>"_ba : "1"_ba);
    if (occupant == Occupant::LinkToFile)
        QCOMPARE(readBytes(m_folder + u"/linked.txt"_s), "12"_ba);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
