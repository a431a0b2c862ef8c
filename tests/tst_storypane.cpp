#include "Unit1.h"
#include "listbox.h"
#include "panepieces.h"
#include "readingrecord.h"
#include "storyfile.h"
#include "storyloader.h"
#include "storymemo.h"
#include "testfiles.h"
#include "textcodec.h"
#include "windowdriver.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int MB = 1000 * 1000;

QByteArray utf8(const QString &text)
{
    return "\xEF\xBB\xBF" + text.toUtf8();
}

// What the pane gives back for a story file: decoded, up to its first NUL, LF line ends.
QString paneTextOf(const QByteArray &bytes)
{
    return controlText(decodeText(bytes).value().text).replace(u"\r\n"_s, u"\n"_s);
}

QByteArray lettersLine()
{
    return QByteArray(2 * MB, 'a');
}

QByteArray otherLettersLine()
{
    return QByteArray(2 * MB, 'b') + "\r\nend";
}

// What another program's clipboard gives: each request for the text is
// answered anew, the first with one text and every later one with another.
class ChangingMimeData : public QMimeData
{
public:
    ChangingMimeData(QString first, QString later) : m_first(std::move(first)), m_later(std::move(later)) {}

    QStringList formats() const override { return {u"text/plain"_s}; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        Q_UNUSED(type);
        if (mimeType != u"text/plain"_s)
            return {};
        return m_asked++ == 0 ? m_first : m_later;
    }

private:
    QString m_first, m_later;
    mutable int m_asked = 0;
};

} // namespace

// Large and strange stories in the real window: shown progressively, recorded
// only once whole, replaced by a new choice only once it can be shown, left
// alone when chosen again, put back as they were when memory runs out, and
// waited for without the window waiting while the medium hangs; and a huge paste.
class TestStoryPane : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void largeStoryGoesInProgressivelyAndIsRecordedWhenWhole_data();
    void largeStoryGoesInProgressivelyAndIsRecordedWhenWhole();
    void storiesShowFromTheTopWrappedAtTheRightEdge();
    void newChoiceTakesThePlaceOfTheStoryGoingIn_data();
    void newChoiceTakesThePlaceOfTheStoryGoingIn();
    void storyThePaneShowsIsLeftAloneAndRecorded_data();
    void storyThePaneShowsIsLeftAloneAndRecorded();
    void closingTheWindowWhileAStoryLoadsIsSafe();
    void lastChoiceIsRecordedWhenTheWindowCloses_data();
    void lastChoiceIsRecordedWhenTheWindowCloses();
    void stalledMediumLeavesTheWindowAnswering_data();
    void stalledMediumLeavesTheWindowAnswering();
    void memoryRunningOutLeavesPaneAndRecordAsTheyWere_data();
    void memoryRunningOutLeavesPaneAndRecordAsTheyWere();
    void hugePasteGoesInWhileTheWindowAnswers_data();
    void hugePasteGoesInWhileTheWindowAnswers();
    void pasteInsertsTheTextItMeasured_data();
    void pasteInsertsTheTextItMeasured();

private:
    void writeStory(int n, const QByteArray &bytes);
    QString recordText() const { return ::recordText(m_folder); }
    std::unique_ptr<TForm1> shownForm();
    bool settle(TForm1 &form, const std::function<void()> &observe = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestStoryPane::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path();
    QVERIFY(QDir(m_folder).mkdir(u"txt"_s));
    for (int n = 1; n <= 5; ++n)
        writeStory(n, utf8(u"故事%1\r\n第二行"_s.arg(n)));
}

void TestStoryPane::writeStory(int n, const QByteArray &bytes)
{
    QVERIFY(writeBytes(storyPath(m_folder, n), bytes));
}

// The window, shown, with story 1 shown and recorded.
std::unique_ptr<TForm1> TestStoryPane::shownForm()
{
    auto form = std::make_unique<TForm1>(ProgramFolder(m_folder));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    clickRow(*form, 0);
    if (recordText() != u"1"_s || form->Memo1->toPlainText() != u"故事1\n第二行"_s)
        return nullptr;
    return form;
}

// Lets the event loop run until no story or paste is loading or going in and
// the record is written, calling observe between its turns.
bool TestStoryPane::settle(TForm1 &form, const std::function<void()> &observe)
{
    QElapsedTimer clock;
    clock.start();
    while (form.Memo1->isFilling() || form.storyLoader().isLoading() || form.storyLoader().isBusy()) {
        if (clock.elapsed() > 120000)
            return false;
        QTest::qWait(2);
        if (observe)
            observe();
    }
    return true;
}

void TestStoryPane::largeStoryGoesInProgressivelyAndIsRecordedWhenWhole_data()
{
    QTest::addColumn<QByteArray>("story");

    QTest::newRow("2 MB line of one letter") << lettersLine();
    QTest::newRow("many short lines") << utf8(u"第12345行\r\n"_s.repeated(150000));
    QStringEncoder gbk("windows-936");
    QTest::newRow("GBK Chinese on one line")
        << QByteArray(gbk.encode(u"小狐狸阿毛在山坡上找到一颗会唱歌的松果，"_s.repeated(60000)));
    QTest::newRow("more lines than the pane has paragraphs")
        << QByteArray("x\r\n").repeated(PanePieces::MaxParagraphs + 1000);
    QTest::newRow("a story with a NUL") << lettersLine() + "\r\nshown" + QByteArray(1, '\0') + "not shown";
}

void TestStoryPane::largeStoryGoesInProgressivelyAndIsRecordedWhenWhole()
{
    QFETCH(QByteArray, story);
    writeStory(2, story);
    const QString expected = paneTextOf(story);
    const std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;

    // Before every slice: the record still names the story before, and the
    // pane holds the beginning of the new one.
    int slices = 0;
    bool faithful = true;
    pane->setSliceProbe([&] {
        ++slices;
        faithful = faithful && recordText() == u"1"_s;
        if (pane->isFilling())
            faithful = faithful && expected.startsWith(pane->storyText());
    });
    // Between the event loop's turns: the same, and the reader can't edit yet.
    bool readOnly = true;
    clickRow(*form, 1);
    QVERIFY(settle(*form, [&] {
        faithful = faithful && (recordText() == u"1"_s || !pane->isFilling());
        readOnly = readOnly && (pane->isReadOnly() || !pane->isFilling());
    }));
    pane->setSliceProbe({});

    QVERIFY(faithful);
    QVERIFY(readOnly);
    QVERIFY2(slices > 2, "the story went in at once");
    QCOMPARE(recordText(), u"2"_s);
    QCOMPARE(pane->storyText(), expected);
    QCOMPARE(pane->toPlainText().remove(u'\n'), QString(expected).remove(u'\n'));
    int longest = 0;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        longest = qMax(longest, block.length() - 1);
    QVERIFY(longest <= PanePieces::MaxPiece + 1);

    // The pane is the reader's again, from the top.
    QVERIFY(!pane->isReadOnly());
    QVERIFY(!pane->document()->isModified());
    QCOMPARE(pane->textCursor().position(), 0);
    QCOMPARE(pane->verticalScrollBar()->value(), 0);
    pane->setFocus();
    const int blocks = pane->blockCount();
    QTest::keyClick(pane, Qt::Key_Return);
    QCOMPARE(pane->blockCount(), blocks + 1);
}

void TestStoryPane::storiesShowFromTheTopWrappedAtTheRightEdge()
{
    writeStory(1, utf8(u"第一行\r\n"_s.repeated(500)));
    writeStory(2, lettersLine());
    writeStory(3, utf8(u"a"_s + QString(100000, QChar(0x0301))));
    auto form = std::make_unique<TForm1>(ProgramFolder(m_folder));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    clickRow(*form, 0);
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;

    for (const int row : {1, 2}) {
        // Chosen as the reader does, after reading down the story before.
        pane->setFocus();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(pane, Qt::Key_PageDown);
        QListWidgetItem *item = form->ListBox1->item(row);
        QTest::mouseClick(form->ListBox1->viewport(), Qt::LeftButton, {},
                          form->ListBox1->visualItemRect(item).center());
        QVERIFY(settle(*form));
        QCOMPARE(pane->verticalScrollBar()->value(), 0);
        QCOMPARE(recordText(), QString::number(row + 1));
        pane->viewport()->repaint();
        const QTextBlock first = pane->document()->firstBlock();
        QVERIFY(first.layout()->lineCount() > 0);
        for (int i = 0; i < first.layout()->lineCount(); ++i)
            QVERIFY(first.layout()->lineAt(i).naturalTextWidth() <= pane->viewport()->width());
        if (row == 1)
            QVERIFY(first.layout()->lineCount() > 1);
        QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);
    }
}

void TestStoryPane::newChoiceTakesThePlaceOfTheStoryGoingIn_data()
{
    QTest::addColumn<bool>("whileFilling"); // else while still loading
    QTest::addColumn<int>("next");          // the row chosen next
    QTest::addColumn<int>("shown");         // the story whole in the pane at the end, and recorded

    QTest::newRow("a small story while the first loads") << false << 2 << 3;
    QTest::newRow("a small story while the first goes in") << true << 2 << 3;
    QTest::newRow("a large story while the first loads") << false << 3 << 4;
    QTest::newRow("a large story while the first goes in") << true << 3 << 4;
    QTest::newRow("the same story again while it goes in") << true << 1 << 2;
    // Story 6 has no file.
    QTest::newRow("a missing story while the first loads") << false << 5 << 1;
    QTest::newRow("a missing story while the first goes in") << true << 5 << 2;
}

void TestStoryPane::newChoiceTakesThePlaceOfTheStoryGoingIn()
{
    QFETCH(bool, whileFilling);
    QFETCH(int, next);
    QFETCH(int, shown);
    writeStory(2, lettersLine());
    writeStory(4, otherLettersLine());
    const std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;

    clickRow(*form, 1);
    QVERIFY(form->storyLoader().isLoading());
    if (whileFilling)
        QVERIFY(QTest::qWaitFor([&] { return pane->isFilling(); }, 60000));

    // The record only ever names a story shown whole: the one before, the
    // first one once whole, or the one chosen next once whole.
    bool faithful = true;
    const QStringList whole{u"1"_s, u"2"_s, QString::number(next + 1)};
    auto observe = [&] { faithful = faithful && whole.contains(recordText()); };
    if (next == 1) {
        form->chooseRow(next);
    } else {
        clickRow(*form, next);
    }
    observe();
    QVERIFY(settle(*form, observe));
    QVERIFY(faithful);
    QCOMPARE(recordText(), QString::number(shown));
    QFile story(storyPath(m_folder, shown));
    QVERIFY(story.open(QIODevice::ReadOnly));
    QCOMPARE(pane->storyText(), paneTextOf(story.readAll()));
    QVERIFY(!pane->isReadOnly());
    QVERIFY(!pane->document()->isModified());
}

void TestStoryPane::storyThePaneShowsIsLeftAloneAndRecorded_data()
{
    QTest::addColumn<QString>("typed");  // what the reader types in the pane, in key names
    QTest::addColumn<bool>("leftAlone"); // else the story is shown anew

    QTest::newRow("not edited") << QString() << true;
    QTest::newRow("edited and typed back") << u"x Backspace"_s << true;
    QTest::newRow("edited") << u"x"_s << false;
}

void TestStoryPane::storyThePaneShowsIsLeftAloneAndRecorded()
{
    QFETCH(QString, typed);
    QFETCH(bool, leftAlone);
    writeStory(2, lettersLine());
    const std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    clickRow(*form, 1);
    QVERIFY(settle(*form));
    QCOMPARE(recordText(), u"2"_s);

    // The reader reads on a little, and may type.
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_PageDown);
    QTest::keyClick(pane, Qt::Key_PageDown);
    for (const QString &key : typed.split(u' ', Qt::SkipEmptyParts))
        QTest::keyClick(pane, key == u"Backspace"_s ? Qt::Key_Backspace : Qt::Key_X);
    const int scrolled = pane->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    const QTextDocument *shown = pane->document();
    QVERIFY(QFile::remove(recordPath(m_folder)));
    form->chooseRow(1);
    QVERIFY(settle(*form));
    QCOMPARE(pane->document() == shown, leftAlone);
    QCOMPARE(pane->verticalScrollBar()->value(), leftAlone ? scrolled : 0);
    QCOMPARE(pane->storyText(), paneTextOf(lettersLine()));
    QCOMPARE(recordText(), u"2"_s);
}

void TestStoryPane::closingTheWindowWhileAStoryLoadsIsSafe()
{
    writeStory(2, lettersLine());
    std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);
    clickRow(*form, 1);
    QVERIFY(form->storyLoader().isLoading());
    form.reset();
    QTest::qWait(50);
    QCOMPARE(recordText(), u"1"_s);
}

void TestStoryPane::lastChoiceIsRecordedWhenTheWindowCloses_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<QString>("recorded");

    // Each read of a story takes 0.7 s; rows 5 and 6 are chosen 50 ms apart,
    // then the window is closed.
    QTest::newRow("a slow medium, two choices") << u"slow"_s << u"6"_s;
    // A story of 30,000 lines, closed as soon as its first screen shows.
    QTest::newRow("a large story on screen") << u"large"_s << u"2"_s;
    // The last choice never comes: the window closes within its wait and the
    // record keeps the story shown before.
    QTest::newRow("a medium that never hands the choice over") << u"hung"_s << u"1"_s;
}

void TestStoryPane::lastChoiceIsRecordedWhenTheWindowCloses()
{
    QFETCH(QString, medium);
    QFETCH(QString, recorded);
    if (medium == u"large"_s)
        writeStory(2, utf8(u"一行故事，一行又一行。\r\n"_s.repeated(30000)));
    writeStory(6, utf8(u"故事6\r\n第二行"_s));
    std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);

    auto release = std::make_shared<QSemaphore>();
    if (medium == u"slow"_s) {
        form->storyLoader().setLoadFunction([](const ProgramFolder &folder, int n) {
            QThread::msleep(700);
            return loadPaneStory(folder, n);
        });
        clickRow(*form, 4);
        QTest::qWait(50);
        clickRow(*form, 5);
    } else if (medium == u"hung"_s) {
        form->storyLoader().setLoadFunction([release](const ProgramFolder &folder, int n) {
            release->acquire();
            return loadPaneStory(folder, n);
        });
        clickRow(*form, 5);
    } else {
        clickRow(*form, 1);
        QVERIFY(QTest::qWaitFor([&] { return form->Memo1->toPlainText().startsWith(u"一行故事"_s); }, 10000));
        QVERIFY(form->Memo1->isFilling());
    }

    QElapsedTimer closing;
    closing.start();
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    QVERIFY2(closing.elapsed() < StoryLoader::ClosingWaitMs + 1000,
             qPrintable(QString::number(closing.elapsed())));
    form.reset();
    release->release();
    QCOMPARE(recordText(), recorded);
}

void TestStoryPane::stalledMediumLeavesTheWindowAnswering_data()
{
    QTest::addColumn<bool>("closed"); // the window is closed while the medium hangs

    QTest::newRow("choices made while it hangs") << false;
    QTest::newRow("the window closed while it hangs") << true;
}

void TestStoryPane::stalledMediumLeavesTheWindowAnswering()
{
    QFETCH(bool, closed);
    std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;

    // Story 2's medium hangs until released.
    auto release = std::make_shared<QSemaphore>();
    auto stalled = std::make_shared<QSemaphore>();
    form->storyLoader().setLoadFunction([release, stalled](const ProgramFolder &folder, int n) {
        if (n == 2) {
            stalled->release();
            release->acquire();
        }
        return loadPaneStory(folder, n);
    });
    clickRow(*form, 1);
    QVERIFY(stalled->tryAcquire(1, 60000));

    // The window goes on answering: more choices are taken while it hangs,
    // and the pane and the record stay as they were.
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    clickRow(*form, 2);
    clickRow(*form, 3);
    QVERIFY(QTest::qWaitFor([&] { return ticked; }, 1000));
    QCOMPARE(form->ListBox1->currentRow(), 3);
    QCOMPARE(pane->toPlainText(), u"故事1\n第二行"_s);
    QCOMPARE(recordText(), u"1"_s);
    QVERIFY(form->storyLoader().isLoading());

    if (closed) {
        // The window goes without waiting for the medium, and what comes of
        // the hung read later changes nothing.
        form.reset();
        release->release();
        QTest::qWait(100);
        QCOMPARE(recordText(), u"1"_s);
        return;
    }
    // Once the medium answers, the last choice is shown and recorded, as if
    // it had never hung.
    release->release();
    QVERIFY(settle(*form));
    QCOMPARE(pane->toPlainText(), u"故事4\n第二行"_s);
    QCOMPARE(recordText(), u"4"_s);
}

void TestStoryPane::memoryRunningOutLeavesPaneAndRecordAsTheyWere_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("large");

    QTest::newRow("loading a small story") << u"load"_s << false;
    QTest::newRow("loading a large story on its thread") << u"load"_s << true;
    QTest::newRow("the first screen of a small story") << u"slice 1"_s << false;
    QTest::newRow("the first screen of a large story") << u"slice 1"_s << true;
    QTest::newRow("midway through a large story") << u"slice 3"_s << true;
}

void TestStoryPane::memoryRunningOutLeavesPaneAndRecordAsTheyWere()
{
    QFETCH(QString, where);
    QFETCH(bool, large);
    if (large)
        writeStory(2, lettersLine());
    const std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    // The reader has edited the story shown and scrolled down.
    pane->appendPlainText(u"edited\n"_s.repeated(100));
    pane->verticalScrollBar()->setValue(40);
    const QString before = pane->toPlainText();

    int slices = 0;
    const int failingSlice = where.startsWith(u"slice"_s) ? where.back().digitValue() : 0;
    pane->setSliceProbe([&] {
        if (++slices == failingSlice)
            throw std::bad_alloc();
    });
    // Each failure is told in the log.
    QLoggingCategory::setFilterRules(u"morrowick.story.info=true"_s);
    const auto quiet = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"not shown: not enough memory"_s));
    if (where == u"load"_s)
        form->storyLoader().setLoadFunction(
            [](const ProgramFolder &, int) -> std::optional<PaneStory> { throw std::bad_alloc(); });

    clickRow(*form, 1);
    QVERIFY(settle(*form));
    if (failingSlice)
        QCOMPARE(slices, failingSlice);
    QCOMPARE(recordText(), u"1"_s);
    QCOMPARE(pane->toPlainText(), before);
    QVERIFY(pane->document()->isModified());
    QCOMPARE(pane->verticalScrollBar()->value(), 40);
    QVERIFY(!pane->isReadOnly());

    // The reader goes on as usual.
    pane->setSliceProbe({});
    form->storyLoader().setLoadFunction(loadPaneStory);
    clickRow(*form, 2);
    QVERIFY(settle(*form));
    QCOMPARE(recordText(), u"3"_s);
    QCOMPARE(pane->toPlainText(), u"故事3\n第二行"_s);
}

void TestStoryPane::hugePasteGoesInWhileTheWindowAnswers_data()
{
    QTest::addColumn<QString>("pasted");

    QTest::newRow("a 2 MB line") << QString(2 * MB, u'x');
    QTest::newRow("many lines") << u"粘贴的一行\n"_s.repeated(200000);
    QTest::newRow("marks on one base") << u"a"_s + QString(100000, QChar(0x0301));
}

void TestStoryPane::hugePasteGoesInWhileTheWindowAnswers()
{
    QFETCH(QString, pasted);
    const std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    const QString story = pane->toPlainText();

    // Pasted after "故事1", replacing the "1".
    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    pane->setTextCursor(cursor);
    pane->setFocus();
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(settle(*form));

    const QString expected = story.first(2) + pasted + story.sliced(3);
    QCOMPARE(pane->storyText(), expected);
    // The caret ends after what was pasted, before the rest of the line.
    QCOMPARE(pane->document()->characterCount() - 1 - pane->textCursor().position(), story.size() - 3);
    QVERIFY(!pane->isReadOnly());
    QVERIFY(pane->document()->isModified());
    QCOMPARE(recordText(), u"1"_s);

    // Copied back out as it was pasted, without the pieces' paragraph ends.
    pane->selectAll();
    pane->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    // One step undoes the whole paste.
    pane->undo();
    QCOMPARE(pane->toPlainText(), story);
}

void TestStoryPane::pasteInsertsTheTextItMeasured_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("inserted");

    QTest::newRow("nothing to paste") << u"empty"_s << QString();
    QTest::newRow("rich text without its plain text") << u"html"_s << QString();
    QTest::newRow("a short text") << u"plain"_s << u"短句"_s;
    QTest::newRow("a short text, then a million letters") << u"changing"_s << u"abcde"_s;
}

void TestStoryPane::pasteInsertsTheTextItMeasured()
{
    QFETCH(QString, kind);
    QFETCH(QString, inserted);
    const std::unique_ptr<TForm1> form = shownForm();
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    const QString story = pane->toPlainText();

    auto *data = kind == u"changing"_s ? new ChangingMimeData(inserted, QString(MB, u'x')) : new QMimeData;
    if (kind == u"plain"_s)
        data->setText(inserted);
    else if (kind == u"html"_s)
        data->setHtml(u"<b>粗体</b>"_s);
    QGuiApplication::clipboard()->setMimeData(data);

    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(2);
    pane->setTextCursor(cursor);
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(settle(*form));

    QCOMPARE(pane->toPlainText(), story.first(2) + inserted + story.sliced(2));
    QCOMPARE(pane->textCursor().position(), 2 + inserted.size());
    QCOMPARE(pane->document()->isModified(), !inserted.isEmpty());
}

QTEST_MAIN(TestStoryPane)
#include "tst_storypane.moc"
