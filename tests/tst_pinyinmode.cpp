#include "Unit1.h"
#include "fakespeechengine.h"
#include "listbox.h"
#include "menuitem.h"
#include "panepinyin.h"
#include "pinyin.h"
#include "readingcomfort.h"
#include "storymemo.h"
#include "testfiles.h"
#include "windowcommands.h"
#include "windowdriver.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

QByteArray utf8(const QString &text)
{
    return "\xEF\xBB\xBF" + text.toUtf8();
}

QByteArray bundledStory(const QString &name)
{
    return readBytes(QStringLiteral(STORY_FOLDER) + u"/txt/"_s + name);
}

// A story of every kind of character: punctuation, digits, Latin letters,
// characters outside the Basic Multilingual Plane, the longest syllables,
// and a line long enough to wrap several times.
const QString Mixed = u"第3课：Tom的ABC，一二三。“你好！”他说。\n"
                      u"\n"
                      u"　　庄床霜装窗爽，𠀾𪚥也在。长大了，长短不一；银行里行走的人还有还书的人。"
                      u"小熊睡觉了，他觉得很快乐，音乐很好听，重新做重要的事情，天天向上。\n"
                      u"2024年5月1日 OK。"_s;

// The readings the library gives for each paragraph of the pane, by position
// in the document.
QMap<int, QString> libraryReadings(const QPlainTextEdit *pane)
{
    QMap<int, QString> readings;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        for (const pinyin::Reading &r : pinyin::readings(block.text()))
            readings.insert(block.position() + int(r.position), r.syllable);
    }
    return readings;
}

bool isInk(QRgb pixel)
{
    return qGray(pixel) < 160;
}

// Whether, in the picture's columns [left, right) between the rows top and
// bottom, the ink of a reading and that of the characters under it are apart:
// the first run of rows with ink ends inside the reading's box, and after a
// blank row more ink follows.
bool readingApartFromCharacters(const QImage &image, int left, int right, int top, int readingBottom,
                                int bottom)
{
    auto inkInRow = [&](int y) {
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
            if (isInk(image.pixel(x, y)))
                return true;
        }
        return false;
    };
    int y = std::max(0, top);
    bottom = std::min(image.height(), bottom);
    while (y < bottom && !inkInRow(y))
        ++y;
    while (y < bottom && inkInRow(y))
        ++y;
    const int readingEnd = y;
    while (y < bottom && !inkInRow(y))
        ++y;
    return readingEnd <= readingBottom + 1 && y < bottom;
}

} // namespace

// The pinyin mode of the story pane, in the real window: switched by F8 and
// the pane's menu, kept across stories, the text untouched; every character on
// screen with its reading above it, none overlapping, at every text size; and
// reading aloud, copying and editing as without it.
class TestPinyinMode : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void f8AndTheMenuSwitchTheModeAndStoriesKeepIt_data();
    void f8AndTheMenuSwitchTheModeAndStoriesKeepIt();
    void everyCharacterOnScreenHasItsReadingAboveIt_data();
    void everyCharacterOnScreenHasItsReadingAboveIt();
    void textSizeScalesCharactersAndReadings();
    void turningTheModeOffShowsThePaneAsBefore();
    void readingAloudMarksItsSentenceAndGoesOnAcrossTheSwitch();
    void copyGivesThePlainTextAndRubyMarkup_data();
    void copyGivesThePlainTextAndRubyMarkup();
    void editedAndScrolledTextIsReadAgain();
    void largeStoryIsAnnotatedOnlyWhereItIsSeen();

private:
    std::unique_ptr<TForm1> shownForm(int row = 0);
    void check(TStoryMemo *pane, const QString &what);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestPinyinMode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path();
    QVERIFY(writeBytes(storyPath(m_folder, 1), bundledStory(u"03.txt"_s)));
    QVERIFY(writeBytes(storyPath(m_folder, 2), utf8(Mixed).replace("\n", "\r\n")));
    QVERIFY(writeBytes(storyPath(m_folder, 3), bundledStory(u"01.txt"_s)));
    QStringList lines;
    for (int i = 1; i <= 20000; ++i)
        lines << u"第%1行：小兔子在草地上快乐地跑来跑去，长大以后要去银行工作。"_s.arg(i);
    QVERIFY(writeBytes(storyPath(m_folder, 4), utf8(lines.join(u"\r\n"_s))));
}

// The window, shown and active, with the story of a row shown.
std::unique_ptr<TForm1> TestPinyinMode::shownForm(int row)
{
    auto form = std::make_unique<TForm1>(ProgramFolder(m_folder));
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        return nullptr;
    clickRow(*form, row);
    if (!QTest::qWaitFor([&] { return !form->Memo1->isFilling() && !form->storyLoader().isLoading(); }))
        return nullptr;
    form->ListBox1->setFocus();
    return form;
}

// Paints the pane and checks its readings: those of the library for every
// character on screen, none for anything else; each centred over its
// character, above its ink and apart from it; no two overlapping; all inside
// the pane.
void TestPinyinMode::check(TStoryMemo *pane, const QString &what)
{
    const QImage image = pane->viewport()->grab().toImage();
    const QList<PanePinyin::Shown> shown = pane->pinyin().shown();
    const QMap<int, QString> expected = libraryReadings(pane);
    const QRect view = pane->viewport()->rect();
    QVERIFY2(!shown.isEmpty(), qPrintable(what));

    QSet<int> drawn;
    int centred = 0;
    for (const PanePinyin::Shown &s : shown) {
        const QString where = u"%1, at %2 (%3)"_s.arg(what).arg(s.position).arg(s.syllable);
        QVERIFY2(expected.contains(s.position), qPrintable(where + u": not a Chinese character"_s));
        QCOMPARE(s.syllable, expected.value(s.position));
        drawn.insert(s.position);

        // Where the pane itself puts the character: its line's box, and its left edge.
        QTextCursor at(pane->document());
        at.setPosition(s.position);
        const QRect line = pane->cursorRect(at);
        QVERIFY2(std::abs(line.left() - s.character.left()) <= 1, qPrintable(where));
        QVERIFY2(s.reading.top() >= line.top() - 1 && s.reading.bottom() <= s.character.top(),
                 qPrintable(where + u": not above its character, inside its line"_s));
        QVERIFY2(s.reading.left() >= 0 && s.reading.right() <= view.width(), qPrintable(where));
        // Centred over its character, or where it had to move in from the
        // pane's edge, over it still.
        QVERIFY2(s.reading.left() <= s.character.center().x() &&
                     s.reading.right() >= s.character.center().x(),
                 qPrintable(where + u": not over its character"_s));
        if (std::abs(s.reading.center().x() - s.character.center().x()) <= 1)
            ++centred;
        if (s.reading.top() >= 0 && line.bottom() < view.bottom()) {
            QVERIFY2(readingApartFromCharacters(image, int(s.reading.left()),
                                                int(std::ceil(s.reading.right())), line.top(),
                                                int(std::ceil(s.reading.bottom())), line.bottom()),
                     qPrintable(where + u": reading and character ink not apart"_s));
        }
    }
    QVERIFY2(centred >= shown.size() * 9 / 10,
             qPrintable(u"%1: %2 of %3 centred"_s.arg(what).arg(centred).arg(shown.size())));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QVERIFY2(!shown.at(i).reading.intersects(shown.at(j).reading),
                     qPrintable(u"%1: readings of %2 and %3 overlap"_s.arg(what, shown.at(i).syllable,
                                                                           shown.at(j).syllable)));
        }
    }
    // Every character wholly on screen has its reading.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QTextCursor at(pane->document());
        at.setPosition(it.key());
        if (view.contains(pane->cursorRect(at)))
            QVERIFY2(drawn.contains(it.key()), qPrintable(u"%1: no reading at %2"_s.arg(what).arg(it.key())));
    }
}

void TestPinyinMode::f8AndTheMenuSwitchTheModeAndStoriesKeepIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("F8 with the list focused") << u"list"_s;
    QTest::newRow("F8 in the pane") << u"pane"_s;
    QTest::newRow("the pane's menu") << u"menu"_s;
}

void TestPinyinMode::f8AndTheMenuSwitchTheModeAndStoriesKeepIt()
{
    QFETCH(QString, how);
    const auto form = shownForm(1);
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    PanePinyin &pinyin = pane->pinyin();
    const QString plainText = pane->toPlainText();
    QCOMPARE(plainText, Mixed);
    const QString accessibleBefore = [&] {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(pane);
        return a && a->textInterface() ? a->textInterface()->text(0, a->textInterface()->characterCount())
                                       : u"<none>"_s;
    }();

    auto toggle = [&] {
        if (how == u"menu"_s) {
            std::unique_ptr<QMenu> menu(form->commands().createPaneMenu());
            QAction *entry = menuItem(menu.get(), u"拼音\tF8"_s);
            QVERIFY(entry);
            QVERIFY(entry->isCheckable());
            QCOMPARE(entry->isChecked(), pinyin.isOn());
            entry->trigger();
        } else {
            QWidget *target = how == u"pane"_s ? static_cast<QWidget *>(pane) : form->ListBox1;
            target->setFocus();
            QTest::keyClick(target, Qt::Key_F8);
        }
    };

    QVERIFY(!pinyin.isOn());
    toggle();
    QVERIFY(pinyin.isOn());
    check(pane, u"on"_s);
    {
        // The menu shows the mode on.
        std::unique_ptr<QMenu> menu(form->commands().createPaneMenu());
        QVERIFY(menuItem(menu.get(), u"拼音\tF8"_s)->isChecked());
    }

    // The text, what a screen reader reads of it and the record are the same.
    QCOMPARE(pane->toPlainText(), plainText);
    QCOMPARE(pane->storyText(), plainText);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(pane);
    QVERIFY(accessible && accessible->textInterface());
    QCOMPARE(accessible->textInterface()->text(0, accessible->textInterface()->characterCount()),
             accessibleBefore);
    QVERIFY(!pane->document()->isModified());

    // Other stories show in pinyin at once, and are recorded as ever.
    clickRow(*form, 0);
    QVERIFY(QTest::qWaitFor([&] { return recordText(m_folder) == u"1"_s; }));
    QVERIFY(pinyin.isOn());
    check(pane, u"another story"_s);
    clickRow(*form, 1);
    QVERIFY(QTest::qWaitFor([&] { return recordText(m_folder) == u"2"_s; }));
    QCOMPARE(pane->toPlainText(), plainText);
    check(pane, u"back again"_s);

    toggle();
    QVERIFY(!pinyin.isOn());
    pane->viewport()->grab();
    QVERIFY(pinyin.shown().isEmpty());
    QCOMPARE(pane->toPlainText(), plainText);
}

void TestPinyinMode::everyCharacterOnScreenHasItsReadingAboveIt_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("steps"); // of the text size from the usual, + larger, - smaller
    for (const auto &[row, story] : {std::pair{0, "a bundled story"}, {1, "every kind of character"}}) {
        QTest::addRow("%s, smallest", story) << row << -3;
        QTest::addRow("%s, usual", story) << row << 0;
        QTest::addRow("%s, larger", story) << row << 4;
        QTest::addRow("%s, largest", story) << row << 8;
    }
}

void TestPinyinMode::everyCharacterOnScreenHasItsReadingAboveIt()
{
    QFETCH(int, row);
    QFETCH(int, steps);
    const auto form = shownForm(row);
    QVERIFY(form);
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(form->ListBox1, steps > 0 ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    check(form->Memo1, u"the top"_s);
    // Further down, too.
    form->Memo1->verticalScrollBar()->setValue(form->Memo1->verticalScrollBar()->maximum() / 2);
    check(form->Memo1, u"the middle"_s);
}

void TestPinyinMode::textSizeScalesCharactersAndReadings()
{
    const auto form = shownForm(0);
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(form->ListBox1, Qt::Key_Minus, Qt::ControlModifier);

    // From the smallest text to the largest, step by step: the readings grow
    // with the characters, each some half their size, and lines part further.
    int textPixels = 0;
    int readingPixels = 0;
    qreal readingHeight = 0;
    int lineHeight = 0;
    for (int step = 0; step < 12; ++step) {
        if (step > 0)
            QTest::keyClick(form->ListBox1, Qt::Key_Plus, Qt::ControlModifier);
        pane->viewport()->grab();
        const int text = pane->font().pixelSize();
        const int reading = pane->pinyin().readingPixels();
        QVERIFY(!pane->pinyin().shown().isEmpty());
        const qreal height = pane->pinyin().shown().first().reading.height();
        const int line = pane->cursorRect(QTextCursor(pane->document())).height();
        QVERIFY2(text > textPixels && reading >= readingPixels && height >= readingHeight &&
                     line > lineHeight,
                 qPrintable(u"at %1 px"_s.arg(text)));
        QVERIFY2(reading >= 0.45 * text && reading <= 0.7 * text, qPrintable(u"at %1 px"_s.arg(text)));
        textPixels = text;
        readingPixels = reading;
        readingHeight = height;
        lineHeight = line;
    }
    QCOMPARE(textPixels, 48);
    QVERIFY(readingPixels >= 24);
    check(pane, u"largest"_s);
}

void TestPinyinMode::turningTheModeOffShowsThePaneAsBefore()
{
    const auto form = shownForm(1);
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    const QImage plain = pane->viewport()->grab().toImage();
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    const QImage annotated = pane->viewport()->grab().toImage();
    QVERIFY(annotated != plain);
    // Pixels above the first character: blank without the mode, a reading with it.
    const PanePinyin::Shown first = pane->pinyin().shown().first();
    const QRect above = first.reading.toAlignedRect();
    bool inkAbove = false;
    bool inkPlain = false;
    for (int y = above.top(); y <= above.bottom(); ++y) {
        for (int x = above.left(); x <= above.right(); ++x) {
            inkAbove = inkAbove || isInk(annotated.pixel(x, y));
            inkPlain = inkPlain || isInk(plain.pixel(x, y)) != isInk(annotated.pixel(x, y));
        }
    }
    QVERIFY(inkAbove);
    QVERIFY(inkPlain);

    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    QCOMPARE(pane->viewport()->grab().toImage(), plain);
    // And so after a change of text size while it was on.
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    QTest::keyClick(form->ListBox1, Qt::Key_Plus, Qt::ControlModifier);
    pane->viewport()->grab();
    QTest::keyClick(form->ListBox1, Qt::Key_0, Qt::ControlModifier);
    pane->viewport()->grab();
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    QCOMPARE(pane->viewport()->grab().toImage(), plain);
}

void TestPinyinMode::readingAloudMarksItsSentenceAndGoesOnAcrossTheSwitch()
{
    if (!defaultSpeechEngineFactory())
        QSKIP("built without Qt's speech module: no reading aloud");
    SpeechLog log;
    FakeSpeechEngine *engine = nullptr;
    const auto form = shownForm(1);
    QVERIFY(form);
    form->readingComfort().setSpeechEngineFactory([&] {
        auto made = std::make_unique<FakeSpeechEngine>(log, SpeechEngine::Availability::Available);
        engine = made.get();
        return made;
    });
    TStoryMemo *pane = form->Memo1;
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    QTest::keyClick(form->ListBox1, Qt::Key_F5);
    QVERIFY(engine);
    QCOMPARE(log.said, QStringList{u"第3课：Tom的ABC，一二三。"_s});

    auto markedOnScreen = [&](const QString &sentence) {
        const QList<QTextEdit::ExtraSelection> marks = pane->extraSelections();
        if (marks.size() != 1)
            return false;
        const int start = int(Mixed.indexOf(sentence));
        if (marks.first().cursor.selectionStart() != start ||
            marks.first().cursor.selectionEnd() != start + sentence.size())
            return false;
        // The mark's colour lies under the readings of the sentence, which are drawn.
        const QImage image = pane->viewport()->grab().toImage();
        const QColor mark = marks.first().format.background().color();
        int readings = 0;
        for (const PanePinyin::Shown &s : pane->pinyin().shown()) {
            if (s.position < start || s.position >= start + sentence.size())
                continue;
            ++readings;
            // Over the character, at the top of its line, above its reading's ink.
            QTextCursor at(pane->document());
            at.setPosition(s.position);
            const QPoint above(int(s.character.center().x()), pane->cursorRect(at).top() + 1);
            if (image.pixelColor(above) != mark)
                return false;
        }
        return readings > 0;
    };
    QVERIFY(markedOnScreen(u"第3课：Tom的ABC，一二三。"_s));
    engine->finishUtterance();
    QVERIFY(markedOnScreen(u"“你好！”"_s));

    // The mode goes off and on while reading: the reading goes on, marked.
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    QCOMPARE(form->readingComfort().reader()->state(), ReadAloud::State::Reading);
    QVERIFY(markedOnScreen(u"“你好！”"_s));
    engine->finishUtterance();
    QVERIFY(markedOnScreen(u"他说。"_s));
    QTest::keyClick(form->ListBox1, Qt::Key_F7);
    QVERIFY(pane->extraSelections().isEmpty());
}

void TestPinyinMode::copyGivesThePlainTextAndRubyMarkup_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int size = int(Mixed.size());
    QTest::newRow("the whole story") << 0 << size;
    QTest::newRow("across lines") << int(Mixed.indexOf(u"他说"_s)) << int(Mixed.indexOf(u"霜装"_s));
    QTest::newRow("Latin letters with a character")
        << int(Mixed.indexOf(u"Tom"_s)) << int(Mixed.indexOf(u"ABC"_s));
    QTest::newRow("characters outside the BMP")
        << int(Mixed.indexOf(u"𠀾"_s)) << int(Mixed.indexOf(u"也在"_s));
    QTest::newRow("selected backwards") << int(Mixed.indexOf(u"快乐"_s)) << int(Mixed.indexOf(u"睡觉"_s));
}

void TestPinyinMode::copyGivesThePlainTextAndRubyMarkup()
{
    QFETCH(int, from);
    QFETCH(int, to);
    const auto form = shownForm(1);
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    QTextCursor selection(pane->document());
    selection.setPosition(from);
    selection.setPosition(to, QTextCursor::KeepAnchor);
    pane->setTextCursor(selection);
    const QString selected = Mixed.mid(std::min(from, to), std::abs(to - from));

    pane->copy();
    const QMimeData *plain = QGuiApplication::clipboard()->mimeData();
    QVERIFY(plain);
    QCOMPARE(plain->text(), selected);
    QVERIFY(!plain->html().contains(u"<ruby>"_s));

    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->text(), selected);
    const QString html = copied->html();

    // Each character in a ruby with its reading, in order; the markup taken
    // away, the text is what was selected.
    QStringList annotated;
    static const QRegularExpression ruby(u"<ruby>([^<]+)<rp>\\(</rp><rt>([^<]+)</rt><rp>\\)</rp></ruby>"_s);
    for (auto match = ruby.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        annotated << m.captured(1) + u'[' + m.captured(2) + u']';
    }
    QStringList expected;
    for (const pinyin::Reading &r : pinyin::readings(selected))
        expected << selected.mid(r.position, r.length) + u'[' + r.syllable + u']';
    QVERIFY(!expected.isEmpty());
    QCOMPARE(annotated, expected);

    QString text = html;
    text.remove(QRegularExpression(u"<rp>.*?</rp>|<rt>.*?</rt>|<head>.*?</head>"_s));
    text.replace(u"</p>\n<p>"_s, u"\n"_s);
    text.remove(QRegularExpression(u"<[^>]*>"_s));
    text.remove(QRegularExpression(u"^\\s+|\\s+$"_s));
    text.replace(u"&nbsp;"_s, u" "_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s).replace(u"&amp;"_s, u"&"_s);
    QCOMPARE(text, selected);
    QCOMPARE(pane->toPlainText(), Mixed);
}

void TestPinyinMode::editedAndScrolledTextIsReadAgain()
{
    const auto form = shownForm(0);
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    check(pane, u"before editing"_s);

    // Typing at the start of the first paragraph: it is read again, in its new words.
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
    pane->insertPlainText(u"银行"_s);
    check(pane, u"after typing"_s);
    QCOMPARE(pane->pinyin().shown().first().syllable, u"yín"_s);
    QCOMPARE(pane->pinyin().shown().at(1).syllable, u"háng"_s);
    QTest::keyClick(pane, Qt::Key_Return);
    check(pane, u"after a new paragraph"_s);

    // Scrolled to the end and by pages back up.
    QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
    check(pane, u"at the end"_s);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(pane, Qt::Key_PageUp);
        check(pane, u"a page up"_s);
    }
}

void TestPinyinMode::largeStoryIsAnnotatedOnlyWhereItIsSeen()
{
    const auto form = shownForm(3);
    QVERIFY(form);
    TStoryMemo *pane = form->Memo1;
    QCOMPARE(pane->blockCount(), 20000);
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    check(pane, u"the top"_s);
    auto annotatedParagraphs = [&] {
        int annotated = 0;
        for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
            if (!block.layout()->formats().isEmpty())
                ++annotated;
        }
        return annotated;
    };
    QVERIFY2(annotatedParagraphs() < 40, qPrintable(QString::number(annotatedParagraphs())));
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
    check(pane, u"the end"_s);
    QVERIFY2(annotatedParagraphs() < 80, qPrintable(QString::number(annotatedParagraphs())));

    // Off again, no paragraph keeps its annotation.
    QTest::keyClick(form->ListBox1, Qt::Key_F8);
    pane->viewport()->grab();
    QCOMPARE(annotatedParagraphs(), 0);
}

QTEST_MAIN(TestPinyinMode)
#include "tst_pinyinmode.moc"
