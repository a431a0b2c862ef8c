/*
 * Drives reading aloud and the pane's text size through real key, wheel and menu events, with a
 * fake engine in place of speech. A test shows a small window holding Story, presses F5, and then
 * plays the engine's part itself: a call of finishUtterance() ends the sentence being spoken and
 * lets the reader go on to the next. What the engine was told gathers in m_log, which belongs to
 * the test object and so can still be read once the window and its engine are gone. The mark in
 * the pane and the reader's state are checked beside it after each step. m_fake is set only when
 * the reader first asks for an engine, so it must not be used before F5 or the opening of the
 * menu.
 */
#include "fakespeechengine.h"
#include "menuitem.h"
#include "panetextsize.h"
#include "readingcomfort.h"
#include "windowcommands.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

// A story with Chinese and Western ends, a quote closing after its mark, an
// indented paragraph, a line of marks only and a last sentence without a mark.
const QString Story = u"第一句。第二句！\n\n　　第三句？“第四句。”\n……\nThe end. 最后一句"_s;
// What the reader should say for Story, in order. Both quotation marks stay with the fourth
// sentence, while the indentation, the line of marks and the space after "The end." belong to
// none. Each entry occurs just once in Story, which rangeOf() relies on.
const QStringList Spoken{u"第一句。"_s,   u"第二句！"_s, u"第三句？"_s,
                         u"“第四句。”"_s, u"The end."_s, u"最后一句"_s};

// Records the printable keys that reach the list, as its type-ahead would
// take them, and keeps them from the list.
class TypedKeys : public QObject
{
public:
    // Grows over the whole life of the window; nothing here clears it, so a test that expects it
    // empty covers every key sent so far.
    QString typed;

protected:
    // Returning true ends the event here, so the list never acts on a character. Keys without
    // text, such as Down and Page Down, fall through and still move the current row.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            if (!text.isEmpty()) {
                typed += text;
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Stands in for the reader's window: a catalogue list, the story pane on the
// first of two pages, a button.
class Harness : public QWidget
{
public:
    // The layout and the tab widget become parents of the widgets, so the window deletes them. The
    // order at the end matters: the commands take the reading and the text size as arguments, so
    // those two must exist first.
    explicit Harness(SpeechEngineFactory factory)
    {
        auto *layout = new QHBoxLayout(this);
        list = new QListWidget;
        for (int i = 1; i <= 30; ++i)
            list->addItem(u"%1 故事"_s.arg(i));
        // A size of its own, different from the pane's, so that a change of text size reaching the
        // list would show in its font.
        QFont listFont = font();
        listFont.setPixelSize(15);
        list->setFont(listFont);
        pages = new QTabWidget;
        pane = new QPlainTextEdit;
        // Without this the editor would put a tab into the text instead of passing the focus on,
        // and the check of the Tab key would fail.
        pane->setTabChangesFocus(true);
        QFont paneFont = font();
        paneFont.setPixelSize(PaneTextSize::DefaultPixels);
        pane->setFont(paneFont);
        pages->addTab(pane, u"内容"_s);
        pages->addTab(new QLabel(u"关于"_s), u"关于"_s);
        button = new QPushButton(u"退出"_s);
        layout->addWidget(list);
        layout->addWidget(pages, 1);
        layout->addWidget(button);
        list->installEventFilter(&listKeys);
        comfort = new ReadingComfort(pane, this, std::move(factory));
        textSize = new PaneTextSize(pane, this);
        commands = new WindowCommands(this, pane, comfort, textSize);
        resize(640, 360);
    }

    QListWidget *list;
    QTabWidget *pages;
    QPlainTextEdit *pane;
    QPushButton *button;
    ReadingComfort *comfort;
    PaneTextSize *textSize;
    WindowCommands *commands;
    // Held by value, unlike the widgets, so it is destroyed before the list it filters; Qt drops a
    // filter from the watched object when the filter dies.
    TypedKeys listKeys;
};

// The range marked as being read, if any; and no more than one such mark.
std::optional<std::pair<int, int>> marked(const QPlainTextEdit *pane)
{
    // No mark and two marks both give nullopt, so a comparison with an expected range fails in
    // either case.
    const QList<QTextEdit::ExtraSelection> selections = pane->extraSelections();
    if (selections.size() != 1)
        return std::nullopt;
    const QTextCursor &c = selections.first().cursor;
    return std::pair{c.selectionStart(), c.selectionEnd()};
}

// Start and end of the sentence's first occurrence in Story, the end exclusive: "第二句！" gives 4 and
// 8. These match cursor positions in the pane, as a document counts UTF-16 units and one position
// for each line break. It has no meaning once a test has put another text in the pane.
std::pair<int, int> rangeOf(const QString &sentence)
{
    const int start = int(Story.indexOf(sentence));
    return {start, start + int(sentence.size())};
}

// The entries a user would see, from top to bottom, with "-" for a separator. Hidden actions are
// left out, so a line that comes and goes with the engine's state can be looked for by its text.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *a : actions) {
        if (a->isVisible())
            texts << (a->isSeparator() ? u"-"_s : a->text());
    }
    return texts;
}

// Sends one wheel event straight to the target, at its middle, and returns when it has been
// handled. Only the angle is given: 120 is one notch of a common mouse wheel and 60 half of one,
// positive when turned away from the user. The pixel delta stays null.
void wheel(QWidget *target, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestReadingComfort : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and again before each row of a table, so no count or log entry carries
    // over from one row to the next.
    void init();
    void cleanup();

    // Qt Test calls a slot ending in _data first, to fill the table that the slot of the same name
    // without the ending then reads with QFETCH.
    void engineIsMadeOnlyWhenFirstNeeded_data();
    void engineIsMadeOnlyWhenFirstNeeded();
    void readsSentenceBySentenceWithTheSentenceMarked();
    void startsFromTheCaretsSentence_data();
    void startsFromTheCaretsSentence();
    void markedSentenceIsKeptInView();
    void pauseAndContinue();
    void everyWayOfStoppingLeavesNoMarkAndSilence_data();
    void everyWayOfStoppingLeavesNoMarkAndSilence();
    void withoutAVoiceTheCommandsAreDisabledWithAReason_data();
    void withoutAVoiceTheCommandsAreDisabledWithAReason();
    void readingWaitsForAnEngineStillPreparing();
    void withoutASpeechEngineThereIsNoReadingAloud();
    void readingKeysLeaveTheListAndPaneKeysAlone();
    void textSizeStepsAndLimits_data();
    void textSizeStepsAndLimits();
    void textSizeChangeLeavesTheReadingGoing();

private:
    SpeechEngineFactory factory();
    std::unique_ptr<Harness> showHarness(SpeechEngineFactory factory);
    std::unique_ptr<Harness> readingHarness();

    // The engines made by factory() report here. It is cleared by assigning to it, so the object
    // they refer to stays the same.
    SpeechLog m_log;
    // Not owned: the engine belongs to whoever called the factory, and this pointer dangles once
    // that window has gone. A second window's engine replaces it.
    FakeSpeechEngine *m_fake = nullptr;
    // How often the factory has been called, which tells an engine made once and kept from one
    // made anew for each command.
    int m_made = 0;
    // Read when the factory runs, not when it is handed over, so a test must set this and m_reason
    // before the engine is first needed.
    SpeechEngine::Availability m_availability = SpeechEngine::Availability::Available;
    QString m_reason;
};

void TestReadingComfort::init()
{
    m_log = SpeechLog();
    m_fake = nullptr;
    m_made = 0;
    m_availability = SpeechEngine::Availability::Available;
    m_reason.clear();
}

// Runs after the test's own variables are destroyed, so it also covers tests that end in the
// middle of a reading and leave it to the window's destruction to silence the engine.
void TestReadingComfort::cleanup()
{
    // No test may leave the engine speaking.
    QVERIFY(!m_log.destroyedSounding);
}

SpeechEngineFactory TestReadingComfort::factory()
{
    // Captures the test object, not copies of its fields, so the availability and the reason are
    // those in force when the engine is made.
    return [this] {
        ++m_made;
        auto engine = std::make_unique<FakeSpeechEngine>(m_log, m_availability, m_reason);
        m_fake = engine.get();
        return engine;
    };
}

// Returns null if the window does not become active in time, since key events and focus could not
// be relied on then; callers check for it first. Setting the text leaves the caret at 0, so a
// reading begins with the first sentence unless the test moves it. The focus is on the list, to
// show that the keys work from outside the pane.
std::unique_ptr<Harness> TestReadingComfort::showHarness(SpeechEngineFactory factory)
{
    auto h = std::make_unique<Harness>(std::move(factory));
    h->pane->setPlainText(Story);
    h->show();
    h->activateWindow();
    if (!QTest::qWaitForWindowActive(h.get()))
        return nullptr;
    h->list->setFocus();
    return h;
}

// Reading from the first sentence, started by F5 with the list focused.
std::unique_ptr<Harness> TestReadingComfort::readingHarness()
{
    // F5 makes the engine, so a caller that gets a window back may use m_fake at once, even if the
    // engine is still preparing and has said nothing.
    auto h = showHarness(factory());
    if (!h)
        return nullptr;
    QTest::keyClick(h->list, Qt::Key_F5);
    return h;
}

void TestReadingComfort::engineIsMadeOnlyWhenFirstNeeded_data()
{
    QTest::addColumn<QString>("firstNeed");
    QTest::newRow("the menu opens") << u"menu"_s;
    QTest::newRow("F5") << u"F5"_s;
}

void TestReadingComfort::engineIsMadeOnlyWhenFirstNeeded()
{
    QFETCH(QString, firstNeed);
    auto h = showHarness(factory());
    QVERIFY(h);
    // Changing the text size, and pausing or stopping when nothing is being read, must not cost
    // the making of an engine.
    QTest::keyClick(h->list, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(h->list, Qt::Key_F6);
    QTest::keyClick(h->list, Qt::Key_F7);
    QCOMPARE(m_made, 0);
    QVERIFY(!h->comfort->engine());

    // Opening the menu needs the engine because its entries depend on whether there is a voice.
    // The menu belongs to the caller, so it is deleted straight away.
    if (firstNeed == u"menu"_s)
        delete h->commands->createPaneMenu();
    else
        QTest::keyClick(h->list, Qt::Key_F5);
    QCOMPARE(m_made, 1);

    // Asks again in each way. In both rows the test ends with a reading going on, so cleanup()
    // also sees whether closing down silences it.
    delete h->commands->createPaneMenu();
    QTest::keyClick(h->list, Qt::Key_F7);
    QTest::keyClick(h->list, Qt::Key_F5);
    QCOMPARE(m_made, 1);
}

void TestReadingComfort::readsSentenceBySentenceWithTheSentenceMarked()
{
    auto h = showHarness(factory());
    QVERIFY(h);
    QTextCursor caret = h->pane->textCursor();
    caret.setPosition(0);
    h->pane->setTextCursor(caret);

    QTest::keyClick(h->list, Qt::Key_F5);
    QVERIFY(m_fake);
    // Each turn checks sentence i while it is being spoken, then ends it. At i = 2 the log must
    // hold exactly the first three sentences, so one said too early or twice fails at once. The
    // sixth turn ends the last sentence, and the checks after the loop see the reader idle.
    for (int i = 0; i < Spoken.size(); ++i) {
        QCOMPARE(m_log.said, Spoken.mid(0, i + 1));
        QCOMPARE(marked(h->pane), std::optional(rangeOf(Spoken.at(i))));
        QCOMPARE(h->comfort->reader()->state(), ReadAloud::State::Reading);
        // The text, the user's caret and focus stay as they were.
        QCOMPARE(h->pane->toPlainText(), Story);
        QCOMPARE(h->pane->textCursor().position(), 0);
        QVERIFY(!h->pane->textCursor().hasSelection());
        QVERIFY(h->list->hasFocus());
        m_fake->finishUtterance();
    }
    // The line of marks only was passed over, and the end of the story ends the reading.
    QCOMPARE(m_log.said, Spoken);
    QCOMPARE(h->comfort->reader()->state(), ReadAloud::State::Idle);
    QVERIFY(h->pane->extraSelections().isEmpty());
    QVERIFY(!m_log.sounding);
}

void TestReadingComfort::startsFromTheCaretsSentence_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("first");

    // In Story these are 4 and 12. So second + 5 is 9, the empty line, and third - 1 is 11, the
    // second of the two wide spaces before the third sentence; from both places the reading goes
    // forward to the next sentence.
    const int second = int(Story.indexOf(u"第二句"_s));
    const int third = int(Story.indexOf(u"第三句"_s));
    QTest::newRow("at the start") << 0 << 0 << Spoken.at(0);
    QTest::newRow("inside the second") << second + 1 << second + 1 << Spoken.at(1);
    QTest::newRow("on the empty line") << second + 5 << second + 5 << Spoken.at(2);
    QTest::newRow("in the indentation") << third - 1 << third - 1 << Spoken.at(2);
    QTest::newRow("on the closing quote")
        << int(Story.indexOf(u"”"_s)) << int(Story.indexOf(u"”"_s)) << Spoken.at(3);
    // The anchor is at 14, in the third sentence, and the caret at 6, in the second. Reading has
    // to start at 6, not at the anchor.
    QTest::newRow("selection made backwards") << third + 2 << second + 2 << Spoken.at(1);
    QTest::newRow("past the last sentence: from the start")
        << int(Story.size()) << int(Story.size()) << Spoken.at(0);
}

void TestReadingComfort::startsFromTheCaretsSentence()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, first);

    auto h = showHarness(factory());
    QVERIFY(h);
    QTextCursor caret = h->pane->textCursor();
    caret.setPosition(anchor);
    caret.setPosition(position, QTextCursor::KeepAnchor);
    h->pane->setTextCursor(caret);

    QTest::keyClick(h->list, Qt::Key_F5);
    QCOMPARE(m_log.said, QStringList{first});
    QCOMPARE(marked(h->pane), std::optional(rangeOf(first)));
    // Anchor and caret are compared separately, so a selection that was turned round or collapsed
    // by the reading would be noticed.
    QCOMPARE(h->pane->textCursor().anchor(), anchor);
    QCOMPARE(h->pane->textCursor().position(), position);
    QTest::keyClick(h->list, Qt::Key_F7);
}

void TestReadingComfort::markedSentenceIsKeptInView()
{
    auto h = showHarness(factory());
    QVERIFY(h);
    // One sentence to a paragraph, each long enough to wrap in the narrow pane, so the end of a
    // sentence may lie on a lower line than its start.
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << u"这是第%1句，它有点长，好让一行放不下它，得折到下一行去才行。"_s.arg(i);
    h->pane->setPlainText(lines.join(u'\n'));
    const int top = h->pane->verticalScrollBar()->value();

    QTest::keyClick(h->list, Qt::Key_F5);
    const QRect view = h->pane->viewport()->rect();
    int scrolled = 0;
    // Stops at 100 of the 120 sentences, so a reading is still going on after the last turn and
    // marked() has a range every time.
    for (int i = 0; i < 100; ++i) {
        const auto range = marked(h->pane);
        QVERIFY(range);
        QTextCursor first(h->pane->document());
        first.setPosition(range->first);
        QTextCursor last(h->pane->document());
        last.setPosition(range->second);
        // Both ends must be wholly inside the viewport. The range's end is the place just after
        // the last character, so the whole wrapped sentence is covered and not only its first
        // line.
        QVERIFY2(view.contains(h->pane->cursorRect(first)) && view.contains(h->pane->cursorRect(last)),
                 qPrintable(u"sentence %1 out of view"_s.arg(i + 1)));
        scrolled = std::max(scrolled, h->pane->verticalScrollBar()->value());
        m_fake->finishUtterance();
    }
    // Guards the test itself: in a pane tall enough for all the sentences the checks above would
    // pass without any scrolling. The caret still at 0 shows that the view was moved without
    // moving the caret.
    QVERIFY(scrolled > top);
    QCOMPARE(h->pane->textCursor().position(), 0);
    QTest::keyClick(h->list, Qt::Key_F7);
}

void TestReadingComfort::pauseAndContinue()
{
    auto h = readingHarness();
    QVERIFY(h);
    ReadAloud *reader = h->comfort->reader();
    // One menu is kept through the whole test, so its entries must follow the reader's state while
    // it exists. Declared after the window, it is destroyed before it.
    std::unique_ptr<QMenu> menu(h->commands->createPaneMenu());
    QAction *read = menuItem(menu.get(), u"朗读\tF5"_s);
    QAction *pause = menuItem(menu.get(), u"暂停\tF6"_s);
    QAction *resume = menuItem(menu.get(), u"继续\tF6"_s);
    QAction *stop = menuItem(menu.get(), u"停止朗读\tF7"_s);
    QVERIFY(read && pause && resume && stop);
    auto enabled = [&] {
        return QList<bool>{read->isEnabled(), pause->isEnabled(), resume->isEnabled(), stop->isEnabled()};
    };
    // The order is read, pause, continue, stop. F5 is off while a reading is going on or paused,
    // and just one of pause and continue is on.
    QCOMPARE(enabled(), (QList<bool>{false, true, false, true}));

    // F6 pauses; the sentence stays marked.
    QTest::keyClick(h->list, Qt::Key_F6);
    QCOMPARE(reader->state(), ReadAloud::State::Paused);
    QCOMPARE(m_log.pauses, 1);
    QCOMPARE(marked(h->pane), std::optional(rangeOf(Spoken.at(0))));
    QCOMPARE(enabled(), (QList<bool>{false, false, true, true}));

    // F6 again goes on with the same sentence.
    QTest::keyClick(h->list, Qt::Key_F6);
    QCOMPARE(reader->state(), ReadAloud::State::Reading);
    QCOMPARE(m_log.resumes, 1);
    // Still one sentence said: going on resumes the utterance and does not speak it from its
    // beginning again.
    QCOMPARE(m_log.said, Spoken.mid(0, 1));

    // F5 goes on after a pause too, and so does 继续 in the menu.
    pause->trigger();
    // Two more ways round follow, so resumes goes from 1 to 3 while the list of sentences said
    // stays at one.
    QCOMPARE(reader->state(), ReadAloud::State::Paused);
    QTest::keyClick(h->pane, Qt::Key_F5);
    QCOMPARE(reader->state(), ReadAloud::State::Reading);
    QCOMPARE(m_log.resumes, 2);
    QTest::keyClick(h->pane, Qt::Key_F6);
    resume->trigger();
    QCOMPARE(m_log.resumes, 3);
    QCOMPARE(m_log.said, Spoken.mid(0, 1));

    // An utterance that ends while paused (the pause came too late) is not
    // followed by the next sentence until the reading goes on.
    QTest::keyClick(h->list, Qt::Key_F6);
    m_fake->finishUtterance();
    QCOMPARE(m_log.said, Spoken.mid(0, 1));
    QCOMPARE(reader->state(), ReadAloud::State::Paused);
    QTest::keyClick(h->list, Qt::Key_F6);
    // The first utterance has already ended, so going on here means speaking the second sentence.
    QCOMPARE(m_log.said, Spoken.mid(0, 2));
    QCOMPARE(marked(h->pane), std::optional(rangeOf(Spoken.at(1))));

    stop->trigger();
    QCOMPARE(enabled(), (QList<bool>{true, false, false, false}));
}

void TestReadingComfort::everyWayOfStoppingLeavesNoMarkAndSilence_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("why"); // as the speech log tells it
    // The first of each pair names the row and picks the branch in the test, so its spelling must
    // match there; the second is the reason expected in the log.
    const std::pair<const char *, const char *> ways[] = {
        {"停止朗读 in the menu", "stopped by the user"},
        {"F7", "stopped by the user"},
        {"F7 while paused", "stopped by the user"},
        {"F7 with the pane focused", "stopped by the user"},
        {"a new story put in", "the text changed"},
        {"the user typing", "the text changed"},
        {"stopReading()", "stopped by the user"},
        {"the 关于 page shown", "the pane was hidden"},
        {"the window closed", "the pane was hidden"},
        {"the end of the story", "the end of the text"},
        {"the reader destroyed", "closed"},
    };
    for (const auto &[way, why] : ways)
        QTest::newRow(way) << QString::fromUtf8(way) << QString::fromUtf8(why);
}

void TestReadingComfort::everyWayOfStoppingLeavesNoMarkAndSilence()
{
    QFETCH(QString, way);
    QFETCH(QString, why);
    auto h = readingHarness();
    QVERIFY(h);
    // Moves on to the second sentence, so that each way of stopping meets a reading with sentences
    // both behind it and ahead of it.
    m_fake->finishUtterance();
    QCOMPARE(marked(h->pane), std::optional(rangeOf(Spoken.at(1))));
    QVERIFY(m_log.sounding);
    const int stops = m_log.stops;
    // The speech log is silent unless asked; a report needs the reason right.
    QLoggingCategory::setFilterRules(u"morrowick.speech.info=true"_s);
    // Runs also when a check fails and returns early, so the log does not stay switched on for
    // later tests.
    const auto quiet = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // Qt Test fails the test if this message never comes, so the line is a check of the reason and
    // not only a way to keep the output quiet. It has to stand before the action that stops the
    // reading.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(u"state: idle (%1)"_s.arg(why)));

    if (way == u"停止朗读 in the menu"_s) {
        std::unique_ptr<QMenu> menu(h->commands->createPaneMenu());
        menuItem(menu.get(), u"停止朗读\tF7"_s)->trigger();
    } else if (way == u"F7"_s) {
        QTest::keyClick(h->list, Qt::Key_F7);
    } else if (way == u"F7 while paused"_s) {
        QTest::keyClick(h->list, Qt::Key_F6);
        QTest::keyClick(h->list, Qt::Key_F7);
    } else if (way == u"F7 with the pane focused"_s) {
        h->pane->setFocus();
        QTest::keyClick(h->pane, Qt::Key_F7);
    } else if (way == u"a new story put in"_s) {
        h->pane->setPlainText(u"另一个故事。"_s);
    } else if (way == u"the user typing"_s) {
        h->pane->setFocus();
        QTest::keyClicks(h->pane, u"x"_s);
    } else if (way == u"stopReading()"_s) {
        h->comfort->stopReading();
    } else if (way == u"the 关于 page shown"_s) {
        // The other tab hides the pane without touching its text. Closing the window, in the next
        // branch, hides it too and gives the same reason; the window object lives on, so the
        // checks below can still use it.
        h->pages->setCurrentIndex(1);
    } else if (way == u"the window closed"_s) {
        h->close();
    } else if (way == u"the end of the story"_s) {
        // Five more ends, from the second sentence to the sixth, finish the story.
        for (int i = 1; i < Spoken.size(); ++i)
            m_fake->finishUtterance();
        QCOMPARE(m_log.said, Spoken);
    } else if (way == u"the reader destroyed"_s) {
        // From here on comfort points to a deleted object, so this branch makes its own checks and
        // returns before the shared ones, which ask for the reader.
        delete h->comfort;
        QVERIFY(h->pane->extraSelections().isEmpty());
        QVERIFY(!m_log.destroyedSounding);
        QVERIFY(m_log.stops > stops);
        return;
    }

    QVERIFY(h->pane->extraSelections().isEmpty());
    QVERIFY(!m_log.sounding);
    // At the end of the story the last utterance has finished by itself, so no call to stop the
    // engine is required there.
    if (way != u"the end of the story"_s)
        QVERIFY(m_log.stops > stops);
    QCOMPARE(h->comfort->reader()->state(), ReadAloud::State::Idle);
    // A late report from the engine starts nothing.
    const QStringList said = m_log.said;
    m_fake->finishUtterance();
    QCOMPARE(m_log.said, said);
    QVERIFY(h->pane->extraSelections().isEmpty());
}

void TestReadingComfort::withoutAVoiceTheCommandsAreDisabledWithAReason_data()
{
    QTest::addColumn<bool>("knownAtOnce");
    QTest::newRow("known when the engine is made") << true;
    QTest::newRow("found while the menu is open") << false;
}

void TestReadingComfort::withoutAVoiceTheCommandsAreDisabledWithAReason()
{
    QFETCH(bool, knownAtOnce);
    // The two rows reach the same end by different ways: either the menu finds no voice when it
    // makes the engine, or it opens while the engine prepares and has to change under the user.
    m_availability =
        knownAtOnce ? SpeechEngine::Availability::Unavailable : SpeechEngine::Availability::Preparing;
    m_reason = u"没有找到中文语音"_s;
    auto h = showHarness(factory());
    QVERIFY(h);

    std::unique_ptr<QMenu> menu(h->commands->createPaneMenu());
    if (!knownAtOnce) {
        QVERIFY(menuTexts(menu.get()).contains(u"正在准备朗读…"_s));
        m_fake->becomeUnavailable(u"没有找到中文语音"_s);
    }
    const QStringList texts = menuTexts(menu.get());
    // The search begins six entries from the end, because the editor's own part of the menu has
    // separators too. The separator must be found right there, followed by the four commands and
    // the reason; an entry too many or too few breaks the comparison.
    QCOMPARE(texts.mid(texts.indexOf(u"-"_s, texts.size() - 6)),
             (QStringList{u"-"_s, u"朗读\tF5"_s, u"暂停\tF6"_s, u"继续\tF6"_s, u"停止朗读\tF7"_s,
                          u"朗读不可用：没有找到中文语音"_s}));
    const QList<QAction *> actions = menu->actions();
    for (qsizetype i = actions.size() - 5; i < actions.size(); ++i)
        QVERIFY2(!actions.at(i)->isEnabled(), qPrintable(actions.at(i)->text()));

    // F5 comes a second time after F7, so that a stop does not make a reading possible either.
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F5})
        QTest::keyClick(h->list, key);
    QVERIFY(m_log.said.isEmpty());
    QCOMPARE(h->comfort->reader()->state(), ReadAloud::State::Idle);
    QVERIFY(h->pane->extraSelections().isEmpty());
    QVERIFY(h->listKeys.typed.isEmpty());
}

void TestReadingComfort::readingWaitsForAnEngineStillPreparing()
{
    m_availability = SpeechEngine::Availability::Preparing;
    auto h = readingHarness();
    QVERIFY(h);
    QVERIFY(m_log.said.isEmpty());
    // The reader counts as reading as soon as it is asked to, though nothing has been said; that
    // is why F7 and the menu's stop entry already work.
    QCOMPARE(h->comfort->reader()->state(), ReadAloud::State::Reading);

    std::unique_ptr<QMenu> menu(h->commands->createPaneMenu());
    QVERIFY(menuTexts(menu.get()).contains(u"正在准备朗读…"_s));
    QVERIFY(menuItem(menu.get(), u"停止朗读\tF7"_s)->isEnabled());

    // The waiting reading starts by itself, without another F5, and the open menu loses its line
    // about preparing.
    m_fake->becomeAvailable();
    QCOMPARE(m_log.said, Spoken.mid(0, 1));
    QCOMPARE(marked(h->pane), std::optional(rangeOf(Spoken.at(0))));
    QVERIFY(!menuTexts(menu.get()).contains(u"正在准备朗读…"_s));

    // The menu has to go first: the window is destroyed by hand here, before the end of the scope
    // would have freed the menu.
    menu.reset();
    QTest::keyClick(h->list, Qt::Key_F7);
    h.reset();

    // A reading stopped while the engine prepares does not start later.
    m_log = SpeechLog();
    h = readingHarness();
    QVERIFY(h);
    // m_availability has not changed, so the new window's engine is preparing as well, and m_fake
    // now points to that one.
    QCOMPARE(h->comfort->reader()->state(), ReadAloud::State::Reading);
    QTest::keyClick(h->list, Qt::Key_F7);
    QCOMPARE(h->comfort->reader()->state(), ReadAloud::State::Idle);
    m_fake->becomeAvailable();
    QVERIFY(m_log.said.isEmpty());
    QVERIFY(h->pane->extraSelections().isEmpty());
}

void TestReadingComfort::withoutASpeechEngineThereIsNoReadingAloud()
{
    // An empty factory means that no reader is made at all: reader() is null, and the pane's menu
    // has just the editor's standard entries. The text size works without it, from 19 to 21.
    auto h = showHarness(SpeechEngineFactory());
    QVERIFY(h);
    std::unique_ptr<QMenu> menu(h->commands->createPaneMenu());
    std::unique_ptr<QMenu> standard(h->pane->createStandardContextMenu());
    QCOMPARE(menuTexts(menu.get()), menuTexts(standard.get()));
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7})
        QTest::keyClick(h->list, key);
    QVERIFY(!h->comfort->reader());
    QVERIFY(h->pane->extraSelections().isEmpty());

    QTest::keyClick(h->list, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(h->pane->font().pixelSize(), 21);
}

void TestReadingComfort::readingKeysLeaveTheListAndPaneKeysAlone()
{
    auto h = showHarness(factory());
    QVERIFY(h);
    h->list->setCurrentRow(0);

    // Start, pause, go on, stop: one sentence said, one pause and one resume show that each key
    // acted exactly once.
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F6, Qt::Key_F7})
        QTest::keyClick(h->list, key);
    QCOMPARE(m_log.said, Spoken.mid(0, 1));
    QCOMPARE(m_log.pauses, 1);
    QCOMPARE(m_log.resumes, 1);
    QVERIFY(h->listKeys.typed.isEmpty());

    // The list's own keys still reach it: navigation, and the characters of
    // the type-ahead, Space, Enter and Escape among them.
    QTest::keyClick(h->list, Qt::Key_Down);
    QTest::keyClick(h->list, Qt::Key_PageDown);
    // Down alone would lead from row 0 to row 1, so a row beyond 1 proves that Page Down arrived
    // too.
    QVERIFY(h->list->currentRow() > 1);
    QTest::keyClick(h->list, Qt::Key_A);
    QTest::keyClick(h->list, Qt::Key_1);
    QTest::keyClick(h->list, Qt::Key_Space);
    QTest::keyClick(h->list, Qt::Key_Return);
    QTest::keyClick(h->list, Qt::Key_Escape);
    // The carriage return is Enter and \x1b is Escape; had a command taken any of the five keys,
    // its character would be lacking here.
    QCOMPARE(h->listKeys.typed, u"a1 \r\x1b"_s);

    // So do the pane's: typing and moving the caret.
    h->pane->setFocus();
    QTest::keyClick(h->pane, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(h->pane, u"x"_s);
    QCOMPARE(h->pane->toPlainText(), Story + u"x"_s);
    QTest::keyClick(h->pane, Qt::Key_Tab);
    QVERIFY(!h->pane->hasFocus()); // the pane passes Tab on, as the real one does
}

void TestReadingComfort::textSizeStepsAndLimits_data()
{
    // steps and sizes go in pairs: sizes holds the pixels expected after the step at the same
    // index, so both lists must be equally long.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("sizes");

    const QStringList tenLarger(10, u"Ctrl+="_s);
    const QStringList fiveSmaller(5, u"Ctrl+-"_s);
    QTest::newRow("Ctrl+= from the list") << u"list"_s << QStringList{u"Ctrl+="_s} << QList<int>{21};
    QTest::newRow("Ctrl+Plus and the keypad's plus")
        << u"list"_s << QStringList{u"Ctrl++"_s, u"Ctrl+keypad+"_s} << QList<int>{21, 24};
    // The sizes are fixed steps and not a constant difference. Eight steps lead from 19 to 48, and
    // the last two change nothing. Downwards, three steps reach 13 and two more stay there.
    QTest::newRow("up to the largest")
        << u"list"_s << tenLarger << QList<int>{21, 24, 27, 30, 34, 38, 43, 48, 48, 48};
    QTest::newRow("down to the smallest") << u"list"_s << fiveSmaller << QList<int>{17, 15, 13, 13, 13};
    QTest::newRow("keypad minus") << u"list"_s << QStringList{u"Ctrl+keypad-"_s} << QList<int>{17};
    QTest::newRow("Ctrl+0 back to 19 from larger")
        << u"list"_s << QStringList{u"Ctrl+="_s, u"Ctrl+="_s, u"Ctrl+0"_s} << QList<int>{21, 24, 19};
    QTest::newRow("Ctrl+0 back to 19 from smaller")
        << u"pane"_s << QStringList{u"Ctrl+-"_s, u"Ctrl+0"_s} << QList<int>{17, 19};
    QTest::newRow("keys with the pane focused")
        << u"pane"_s << QStringList{u"Ctrl++"_s, u"Ctrl+="_s, u"Ctrl+-"_s} << QList<int>{21, 24, 21};
    QTest::newRow("keys with a button focused")
        << u"button"_s << QStringList{u"Ctrl+="_s, u"Ctrl+-"_s} << QList<int>{21, 19};
    QTest::newRow("Ctrl+wheel over the pane")
        << u"list"_s << QStringList{u"wheel+"_s, u"wheel+"_s, u"wheel-"_s} << QList<int>{21, 24, 21};
    // 60 and 60 make one full notch, so the size goes from 19 to 21 only at the second event. The
    // half notch back is again too little for a step, and 21 stays.
    QTest::newRow("half notches add up")
        << u"list"_s << QStringList{u"half wheel+"_s, u"half wheel+"_s, u"half wheel-"_s}
        << QList<int>{19, 21, 21};
    QTest::newRow("the wheel without Ctrl scrolls only")
        << u"list"_s << QStringList{u"plain wheel+"_s, u"plain wheel-"_s} << QList<int>{19, 19};
}

void TestReadingComfort::textSizeStepsAndLimits()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, sizes);

    auto h = showHarness(factory());
    QVERIFY(h);
    QWidget *focused = focus == u"pane"_s     ? static_cast<QWidget *>(h->pane)
                       : focus == u"button"_s ? static_cast<QWidget *>(h->button)
                                              : static_cast<QWidget *>(h->list);
    focused->setFocus();
    const QFont listFont = h->list->font();
    // The button has no font of its own and takes the window's, so this also catches a size set on
    // the whole window instead of the pane.
    const QFont buttonFont = h->button->font();
    QCOMPARE(h->textSize->pixels(), PaneTextSize::DefaultPixels);

    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step == u"Ctrl+="_s)
            QTest::keyClick(focused, Qt::Key_Equal, Qt::ControlModifier);
        else if (step == u"Ctrl++"_s)
            QTest::keyClick(focused, Qt::Key_Plus, Qt::ControlModifier);
        else if (step == u"Ctrl+keypad+"_s)
            QTest::keyClick(focused, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        else if (step == u"Ctrl+-"_s)
            QTest::keyClick(focused, Qt::Key_Minus, Qt::ControlModifier);
        else if (step == u"Ctrl+keypad-"_s)
            QTest::keyClick(focused, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        else if (step == u"Ctrl+0"_s)
            QTest::keyClick(focused, Qt::Key_0, Qt::ControlModifier);
        else if (step == u"wheel+"_s || step == u"wheel-"_s)
            wheel(h->pane->viewport(), step.endsWith(u'+') ? 120 : -120, Qt::ControlModifier);
        else if (step.startsWith(u"half"_s))
            wheel(h->pane->viewport(), step.endsWith(u'+') ? 60 : -60, Qt::ControlModifier);
        else if (step.startsWith(u"plain"_s))
            wheel(h->pane->viewport(), step.endsWith(u'+') ? 120 : -120, Qt::NoModifier);
        QCOMPARE(h->pane->font().pixelSize(), sizes.at(i));
        QCOMPARE(h->textSize->pixels(), sizes.at(i));
    }
    // QFontInfo tells the size of the font really used for drawing, which could differ from the
    // size asked for.
    QCOMPARE(QFontInfo(h->pane->font()).pixelSize(), sizes.last());
    QCOMPARE(h->list->font(), listFont);
    QCOMPARE(h->button->font(), buttonFont);
    QCOMPARE(h->pane->toPlainText(), Story);
    QVERIFY(h->listKeys.typed.isEmpty());
    // No key or wheel step that sizes the text may bring the speech engine into being.
    QCOMPARE(m_made, 0);
}

void TestReadingComfort::textSizeChangeLeavesTheReadingGoing()
{
    auto h = readingHarness();
    QVERIFY(h);
    QTest::keyClick(h->list, Qt::Key_Equal, Qt::ControlModifier);
    wheel(h->pane->viewport(), 120, Qt::ControlModifier);
    // One step by key and one by wheel, 19 to 21 to 24. The mark must cover the same characters as
    // before, and the next sentence must follow without the first being said again.
    QCOMPARE(h->pane->font().pixelSize(), 24);
    QCOMPARE(h->comfort->reader()->state(), ReadAloud::State::Reading);
    QCOMPARE(marked(h->pane), std::optional(rangeOf(Spoken.at(0))));
    m_fake->finishUtterance();
    QCOMPARE(m_log.said, Spoken.mid(0, 2));
    QTest::keyClick(h->list, Qt::Key_F7);
}

// Provides main() with an application object for the widgets. The .moc file has to be included
// after the class, because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestReadingComfort)
#include "tst_readingcomfort.moc"
