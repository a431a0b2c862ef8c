#include "Unit1.h"
#include "fakespeechengine.h"
#include "frameextents.h"
#include "linklabel.h"
#include "listbox.h"
#include "panetextsize.h"
#include "readingcomfort.h"
#include "readingrecord.h"
#include "skindata.h"
#include "storymemo.h"
#include "testfiles.h"
#include "weblinks.h"
#include "windowcommands.h"
#include "windowdriver.h"

#include <algorithm>
#include <cmath>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void openUrl(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void creationSetsCaptionStatusAndRowCount();
    void restoredRowIsScrolledIntoViewOnlyAsFarAsNeeded_data();
    void restoredRowIsScrolledIntoViewOnlyAsFarAsNeeded();
    void windowFollowsItsDefinition();
    void frameIsTakenOnlyAsFarAsItFitsTheDesktop_data();
    void frameIsTakenOnlyAsFarAsItFitsTheDesktop();
    void highlightedRowStandsOutFocusedOrNot_data();
    void highlightedRowStandsOutFocusedOrNot();
    void rowsAreAsTallAsTheListFontAndDrawnWhole();
    void pageTabsKeepTheirPlace_data();
    void pageTabsKeepTheirPlace();
    void focusedTabShowsItOnlyByItsBorder_data();
    void focusedTabShowsItOnlyByItsBorder();
    void clickingARowShowsAndRecordsIt();
    void storyThatFailsToLoadChangesNothing();
    void arrowAndPagingKeysShowEachStory();
    void firstKeyMovesAsFromTheTop_data();
    void firstKeyMovesAsFromTheTop();
    void typeAheadShowsStoriesAsTyped();
    void linksOpenInTheBrowser();
    void focusStartsOnExitAndFollowsTabOrder();
    void onlyTheUsersChoiceShowsAStory_data();
    void onlyTheUsersChoiceShowsAStory();
    void textSizeStepsBetweenItsLimits_data();
    void textSizeStepsBetweenItsLimits();
    void readingAloudGoesSentenceBySentenceUntilStopped_data();
    void readingAloudGoesSentenceBySentenceUntilStopped();
    void readingKeysActOnlyOnTheShownStory_data();
    void readingKeysActOnlyOnTheShownStory();
    void switchingPagesKeepsTheFocusInTheRing_data();
    void switchingPagesKeepsTheFocusInTheRing();
    void exitClosesTheWindowWithoutWriting_data();
    void exitClosesTheWindowWithoutWriting();
    void skinLeavesTaggedControlsAlone();
    void paneMenuWearsTheSkin();

private:
    QString recordText() const { return ::recordText(m_folder); }
    void writeRecord(const QByteArray &bytes);
    void play(TForm1 &form, const QString &actions);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path();
    QVERIFY(layOutStories(m_folder));
}

void TestMainWindow::writeRecord(const QByteArray &bytes)
{
    QVERIFY(writeBytes(recordPath(m_folder), bytes));
}

// Plays a user's keys and mouse actions on the window, separated by blanks:
// "tab" and "backtab" from the focused control, "down", "up", "left", "right", "home"
// and "space" in it, "ctrl+plus", "ctrl+equal", "ctrl+minus" and "ctrl+0" there,
// "ctrl+<c>" and "alt+<c>" for another character or "space" there (after a pause),
// "ctrl+wheel:<notches>" over the story pane (negative: towards the user),
// "f5", "f6", "f7" and "type" (a few characters) there, "close" the window,
// "<how>:<row>" on a row of the list, where <how> is "click", "dclick" (a double-click),
// "rclick", "rdclick", "mclick", "mdclick" (right and middle button) or "rdrag" (a drag
// with the right button from that row down to the next ten rows), "pane" a click in the
// story pane, and "about" / "contents" a click on that page's tab.
void TestMainWindow::play(TForm1 &form, const QString &actions)
{
    QListWidget *list = form.ListBox1;
    const auto rowCentre = [list](int row) {
        list->scrollToItem(list->item(row));
        return list->visualItemRect(list->item(row)).center();
    };
    const QStringList steps = actions.split(u' ', Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        const QString how = step.section(u':', 0, 0);
        const int row = step.section(u':', 1, 1).toInt();
        if (how == u"tab"_s)
            QTest::keyClick(focus, Qt::Key_Tab);
        else if (how == u"backtab"_s)
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        else if (how == u"down"_s)
            QTest::keyClick(focus, Qt::Key_Down);
        else if (how == u"up"_s)
            QTest::keyClick(focus, Qt::Key_Up);
        else if (how == u"left"_s)
            QTest::keyClick(focus, Qt::Key_Left);
        else if (how == u"right"_s)
            QTest::keyClick(focus, Qt::Key_Right);
        else if (how == u"ctrl+plus"_s)
            QTest::keyClick(focus, Qt::Key_Plus, Qt::ControlModifier);
        else if (how == u"ctrl+equal"_s)
            QTest::keyClick(focus, Qt::Key_Equal, Qt::ControlModifier);
        else if (how == u"ctrl+minus"_s)
            QTest::keyClick(focus, Qt::Key_Minus, Qt::ControlModifier);
        else if (how == u"ctrl+0"_s)
            QTest::keyClick(focus, Qt::Key_0, Qt::ControlModifier);
        else if (how == u"ctrl+wheel"_s) {
            QWidget *viewport = form.Memo1->viewport();
            const QPoint at = viewport->rect().center();
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, row * 120), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        } else if (how == u"f5"_s || how == u"f6"_s || how == u"f7"_s)
            QTest::keyClick(focus, how == u"f5"_s ? Qt::Key_F5 : how == u"f6"_s ? Qt::Key_F6 : Qt::Key_F7);
        else if (how == u"type"_s)
            QTest::keyClicks(focus, QStringLiteral("note"));
        else if (how == u"close"_s)
            form.close();
        else if (how == u"home"_s)
            QTest::keyClick(focus, Qt::Key_Home);
        else if (how == u"space"_s)
            QTest::keyClick(focus, Qt::Key_Space);
        else if (how.startsWith(u"ctrl+"_s) || how.startsWith(u"alt+"_s)) {
            // A character key with Ctrl or Alt, with the text the window system
            // gives it (X11 gives "2" for Alt+2 and a control character or none
            // for Ctrl+Space), after the type-ahead's pause.
            const Qt::KeyboardModifier modifier =
                how.startsWith(u"ctrl+"_s) ? Qt::ControlModifier : Qt::AltModifier;
            const QString key = how.section(u'+', 1);
            const Qt::Key code = key == u"space"_s ? Qt::Key_Space : Qt::Key(key.front().toUpper().unicode());
            const QString text = key == u"space"_s ? QString() : key;
            form.ListBox1->typeAhead() = TypeAhead([] { return qint64(0); });
            QKeyEvent press(QEvent::KeyPress, code, modifier, text);
            QKeyEvent release(QEvent::KeyRelease, code, modifier, text);
            QApplication::sendEvent(focus, &press);
            QApplication::sendEvent(focus, &release);
        } else if (how == u"click"_s)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(row));
        else if (how == u"dclick"_s)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowCentre(row));
        else if (how == u"rclick"_s)
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowCentre(row));
        else if (how == u"rdclick"_s)
            QTest::mouseDClick(list->viewport(), Qt::RightButton, {}, rowCentre(row));
        else if (how == u"mclick"_s)
            QTest::mouseClick(list->viewport(), Qt::MiddleButton, {}, rowCentre(row));
        else if (how == u"mdclick"_s)
            QTest::mouseDClick(list->viewport(), Qt::MiddleButton, {}, rowCentre(row));
        else if (how == u"rdrag"_s) {
            const QPoint from = rowCentre(row);
            QTest::mousePress(list->viewport(), Qt::RightButton, {}, from);
            for (int i = 1; i <= 10; ++i) {
                QMouseEvent move(QEvent::MouseMove, from + QPoint(0, i * 8),
                                 list->viewport()->mapToGlobal(from + QPoint(0, i * 8)), Qt::NoButton,
                                 Qt::RightButton, Qt::NoModifier);
                QApplication::sendEvent(list->viewport(), &move);
            }
            QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, from + QPoint(0, 80));
        } else if (how == u"pane"_s)
            QTest::mouseClick(form.Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        else if (how == u"about"_s || how == u"contents"_s) {
            QTabBar *tabs = form.PageControl1->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(how == u"about"_s ? 1 : 0).center());
        } else
            QFAIL(qPrintable(u"unknown step "_s + step));
    }
}

void TestMainWindow::creationSetsCaptionStatusAndRowCount()
{
    TForm1 form{ProgramFolder(m_folder)};

    QCOMPARE(Form1, &form);
    QCOMPARE(form.ProductCode, u"Tessavorn"_s);
    QCOMPARE(form.windowTitle(), u"Morrowick软件版1.0.20131113"_s);
    QCOMPARE(form.StatusBar1Panel1->text(), u"共202条信息"_s);
    // The first run: no selection, an empty pane, and no record written.
    QCOMPARE(form.ListBox1->currentRow(), -1);
    QCOMPARE(form.Memo1->toPlainText(), QString());
    QCOMPARE(recordText(), u"<none>"_s);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
}

void TestMainWindow::restoredRowIsScrolledIntoViewOnlyAsFarAsNeeded_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("scrolled");
    QTest::newRow("a row on the first page") << "12"_ba << false;
    QTest::newRow("a row further down") << "150"_ba << true;
    QTest::newRow("the last row") << "201"_ba << true;
}

void TestMainWindow::restoredRowIsScrolledIntoViewOnlyAsFarAsNeeded()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, scrolled);
    writeRecord(record);
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();

    QListWidget *list = form.ListBox1;
    const QRect row = list->visualItemRect(list->item(record.toInt()));
    QVERIFY(list->viewport()->rect().contains(row));
    QCOMPARE(list->verticalScrollBar()->value() > 0, scrolled);
}

void TestMainWindow::windowFollowsItsDefinition()
{
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.size(), QSize(816, 572));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);

    QCOMPARE(form.PageControl1->geometry(), QRect(0, 0, 816, 517));
    QCOMPARE(form.ListBox1->width(), 193);
    QCOMPARE(form.Memo1->geometry().left(), 193);
    QCOMPARE(form.Memo1->geometry().right(), form.TabSheet1->width() - 1);
    QCOMPARE(form.StatusBar1->geometry(), QRect(0, 553, 816, 19));
    QCOMPARE(form.StatusBar1Panel0->width(), 300);

    QVERIFY(!form.Edit_SoftVer->isVisible());
    QVERIFY(!form.Memo_Num->isVisible());
    QCOMPARE(form.Label2->text(), u"Larkspindle "_s + webHost());

    // The fonts at their pixel heights, wherever the named families are missing.
    QCOMPARE(form.ListBox1->font().pixelSize(), 16);
    QCOMPARE(form.Button1->font().pixelSize(), 16);
    QCOMPARE(form.Memo1->font().pixelSize(), 19);
    QCOMPARE(form.Label1->font().pixelSize(), 13);
    QVERIFY(QFontInfo(form.ListBox1->font()).family().contains(u"CJK"_s) ||
            QFontInfo(form.ListBox1->font()).family() == u"SimSun"_s);

    // No default button: only a focused button takes Enter.
    for (QPushButton *b : {form.Button1, form.Button2, form.Button3})
        QCOMPARE(b->isDefault(), b->hasFocus());
}

namespace {

// Contrast of two colours as the accessibility guidelines define it, from 1 to 21.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

void TestMainWindow::frameIsTakenOnlyAsFarAsItFitsTheDesktop_data()
{
    QTest::addColumn<QMargins>("reported"); // left, top, right, bottom
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QMargins>("taken");

    const QSize window(816, 572); // on a desktop of 1280 × 800
    QTest::newRow("a frame of a few pixels") << QMargins(4, 28, 4, 4) << window << QMargins(4, 28, 4, 4);
    QTest::newRow("no frame") << QMargins() << window << QMargins();
    QTest::newRow("sides of 5000") << QMargins(5000, 5000, 5000, 5000) << window << QMargins(464, 228, 0, 0);
    QTest::newRow("sides of the largest int")
        << QMargins(INT_MAX, INT_MAX, INT_MAX, INT_MAX) << window << QMargins(464, 228, 0, 0);
    QTest::newRow("a title bar of 5000 only") << QMargins(0, 5000, 0, 0) << window << QMargins(0, 228, 0, 0);
    QTest::newRow("negative sides") << QMargins(-10, -5000, INT_MIN, -1) << window << QMargins();
    QTest::newRow("a window taller than the desktop keeps its title bar")
        << QMargins(4, 30, 4, 4) << QSize(1224, 858) << QMargins(4, 30, 4, 4);
    QTest::newRow("a window taller than the desktop, sides of 5000")
        << QMargins(5000, 5000, 5000, 5000) << QSize(1224, 858) << QMargins(128, 80, 0, 0);
}

void TestMainWindow::frameIsTakenOnlyAsFarAsItFitsTheDesktop()
{
    QFETCH(QMargins, reported);
    QFETCH(QSize, window);
    QFETCH(QMargins, taken);
    QCOMPARE(frameWithinDesktop(reported, window, QRect(0, 0, 1280, 800)), taken);
}

void TestMainWindow::highlightedRowStandsOutFocusedOrNot_data()
{
    QTest::addColumn<QString>("actions"); // see play()
    QTest::addColumn<bool>("otherWindowActive");
    QTest::newRow("at start-up, focus on 退出") << QString() << false;
    QTest::newRow("the list focused") << u"tab tab tab"_s << false;
    QTest::newRow("the pane focused") << u"pane"_s << false;
    QTest::newRow("关于 and back") << u"about contents"_s << false;
    QTest::newRow("another window active") << QString() << true;
}

void TestMainWindow::highlightedRowStandsOutFocusedOrNot()
{
    QFETCH(QString, actions);
    QFETCH(bool, otherWindowActive);
    // The restored row is what the record is for: it must be seen at once.
    writeRecord("12");
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    play(form, actions);
    QWidget other;
    if (otherWindowActive) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }

    QListWidget *list = form.ListBox1;
    QCOMPARE(list->currentRow(), 12);
    const QImage image = list->viewport()->grab().toImage();
    const QRect row = list->visualItemRect(list->item(12));
    const QRect plain = list->visualItemRect(list->item(11));
    // At a row's left end, before its text: the highlight, and the list's own background.
    const QColor lit = image.pixelColor(row.left() + 1, row.center().y());
    const QColor background = image.pixelColor(plain.left() + 1, plain.center().y());
    const double against = contrast(lit, background);
    qInfo("highlight %s on the list's %s: %.2f:1", qPrintable(lit.name()), qPrintable(background.name()),
          against);
    QVERIFY2(against >= 3.0,
             qPrintable(u"the highlighted row stands out only %1:1"_s.arg(against, 0, 'f', 2)));
    // Its text: the colour furthest from the highlight that the row holds. The
    // glyphs' thin strokes are smoothed into the highlight, so the text's own
    // colour shows only in part of their pixels.
    double text = 1;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x)
            text = std::max(text, contrast(image.pixelColor(x, y), lit));
    }
    qInfo("its text stands out %.2f:1", text);
    QVERIFY2(text >= 3.0,
             qPrintable(u"the highlighted row's text stands out only %1:1"_s.arg(text, 0, 'f', 2)));
}

void TestMainWindow::rowsAreAsTallAsTheListFontAndDrawnWhole()
{
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QListWidget *list = form.ListBox1;

    // Rows spaced by the font's height, as a list box with a 16-pixel font
    // spaces them, not by the stand-in face's much larger line spacing.
    const int em = QFontInfo(list->font()).pixelSize();
    QCOMPARE(em, 16);
    const int height = list->visualItemRect(list->item(0)).height();
    const int whole = list->viewport()->height() / height;
    qInfo("rows of %d px, %d whole rows shown", height, whole);
    QVERIFY2(height >= em && height <= em + 2, qPrintable(u"rows of %1 px"_s.arg(height)));
    QVERIFY2(whole >= 27, qPrintable(u"only %1 whole rows shown"_s.arg(whole)));

    // Every row's characters are drawn whole: their ink covers as many lines
    // of pixels as the same text drawn with room to spare, none of them the
    // row's last, which keeps the rows apart. A title too long for the list's
    // width is cut short, so only its room below is looked at.
    const auto inkLines = [](const QImage &image, const QRect &rect, const QColor &background) {
        std::pair<int, int> lines{-1, -1};
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (contrast(image.pixelColor(x, y), background) > 1.5) {
                    lines.first = lines.first < 0 ? y : lines.first;
                    lines.second = y;
                    break;
                }
            }
        }
        return lines;
    };
    const QFontMetrics metrics(list->font());
    const QColor ink = list->palette().color(QPalette::Text);
    for (int first = 0; first < list->count(); first += whole) {
        list->scrollToItem(list->item(first), QAbstractItemView::PositionAtTop);
        const QImage image = list->viewport()->grab().toImage();
        for (int r = first; r < std::min<int>(first + whole, list->count()); ++r) {
            const QRect rect = list->visualItemRect(list->item(r));
            if (!list->viewport()->rect().contains(rect))
                continue;
            const QString text = list->item(r)->text();
            const QColor background = image.pixelColor(rect.left() + 1, rect.top());
            const auto [top, bottom] = inkLines(image, rect, background);
            QImage free(rect.width() + metrics.horizontalAdvance(text), 4 * height, QImage::Format_RGB32);
            free.fill(background);
            QPainter painter(&free);
            painter.setFont(list->font());
            painter.setPen(ink);
            painter.drawText(QPoint(0, 2 * height), text);
            painter.end();
            const auto [freeTop, freeBottom] = inkLines(free, free.rect(), background);
            const QString where =
                u"row %1 (%2): ink on lines %3..%4 of %5..%6, %7 lines drawn freely"_s.arg(r + 1)
                    .arg(text)
                    .arg(top)
                    .arg(bottom)
                    .arg(rect.top())
                    .arg(rect.bottom())
                    .arg(freeBottom - freeTop + 1);
            QVERIFY2(top >= rect.top() && bottom < rect.bottom(), qPrintable(where));
            if (metrics.horizontalAdvance(text) < rect.width() - 8)
                QVERIFY2(bottom - top == freeBottom - freeTop, qPrintable(where));
        }
    }
}

void TestMainWindow::pageTabsKeepTheirPlace_data()
{
    QTest::addColumn<QString>("actions"); // see play()
    QTest::newRow("the tabs focused by Tab") << u"tab tab"_s;
    QTest::newRow("关于 from the list") << u"click:2 about"_s;
    QTest::newRow("关于 and back from the list") << u"click:2 about contents"_s;
    QTest::newRow("关于 and back after Ctrl+Plus") << u"click:2 ctrl+plus about contents ctrl+0"_s;
    QTest::newRow("关于 and back, twice") << u"pane about contents tab about contents"_s;
}

void TestMainWindow::pageTabsKeepTheirPlace()
{
    QFETCH(QString, actions);
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTabBar *tabs = form.PageControl1->tabBar();
    const auto pageArea = [&form] {
        QWidget *page = form.PageControl1->currentWidget();
        return QRect(page->mapTo(&form, QPoint()), page->size());
    };
    const QRect tabRow = tabs->geometry();
    const QRect area = pageArea();

    play(form, actions);
    // The tab widget lays its tabs out again once the events are handled.
    QTest::qWait(50);
    // Focus marks and page switches change how the tabs look, never where
    // they and the page below them are.
    QCOMPARE(tabs->geometry(), tabRow);
    QCOMPARE(pageArea(), area);
}

void TestMainWindow::focusedTabShowsItOnlyByItsBorder_data()
{
    QTest::addColumn<QString>("style");
    // The platform styles differ in the focus mark they draw inside a tab.
    QTest::newRow("fusion") << u"Fusion"_s;
    QTest::newRow("windows") << u"Windows"_s;
}

void TestMainWindow::focusedTabShowsItOnlyByItsBorder()
{
    QFETCH(QString, style);
    const QString wasName = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create(style));
    const auto restore = qScopeGuard([&wasName] { QApplication::setStyle(QStyleFactory::create(wasName)); });

    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTabBar *tabs = form.PageControl1->tabBar();
    play(form, u"about"_s);
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    // Inside the tab's border, which the skin widens for the focus.
    const QRect inside = tabs->tabRect(1).adjusted(3, 6, -6, -7);
    const QImage unfocused = tabs->grab(inside).toImage();
    tabs->setFocus(Qt::TabFocusReason);
    QVERIFY(tabs->hasFocus());
    const QImage focused = tabs->grab(inside).toImage();
    // A mark inside would run through the caption; the caption shows as it did.
    QCOMPARE(focused, unfocused);
}

void TestMainWindow::clickingARowShowsAndRecordsIt()
{
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    clickRow(form, 4);
    QCOMPARE(form.Memo1->toPlainText(), shownStory(5));
    QCOMPARE(recordText(), u"5"_s);
    QCOMPARE(form.Memo_Num->toPlainText(), u"5"_s);

    clickRow(form, 150);
    QCOMPARE(form.Memo1->toPlainText(), shownStory(151));
    QCOMPARE(recordText(), u"151"_s);

    // A click on the chosen row shows its story again, over the reader's edits.
    form.Memo1->appendPlainText(u"typed by the reader"_s);
    QFile::remove(recordPath(m_folder));
    clickRow(form, 150);
    QCOMPARE(form.Memo1->toPlainText(), shownStory(151));
    QCOMPARE(recordText(), u"151"_s);

    // The restore of the next start picks the row after it.
    TForm1 next{ProgramFolder(m_folder)};
    QCOMPARE(next.ListBox1->currentRow(), 151);
}

void TestMainWindow::storyThatFailsToLoadChangesNothing()
{
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    clickRow(form, 2);
    QCOMPARE(recordText(), u"3"_s);

    QVERIFY(QFile::remove(m_folder + u"/txt/04.txt"_s));
    QVERIFY(QFile::remove(m_folder + u"/txt/05.txt"_s));
    QVERIFY(QDir(m_folder).mkpath(u"txt/05.txt"_s));
    form.ListBox1->setFocus();
    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    QCOMPARE(form.ListBox1->currentRow(), 3);
    QCOMPARE(form.Memo1->toPlainText(), shownStory(3));
    QCOMPARE(recordText(), u"3"_s);

    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    QCOMPARE(form.Memo1->toPlainText(), shownStory(3));
    QCOMPARE(recordText(), u"3"_s);

    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    QCOMPARE(form.Memo1->toPlainText(), shownStory(6));
    QCOMPARE(recordText(), u"6"_s);
}

void TestMainWindow::arrowAndPagingKeysShowEachStory()
{
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    clickRow(form, 0);
    form.ListBox1->setFocus();

    for (int n = 2; n <= 4; ++n) {
        QTest::keyClick(form.ListBox1, Qt::Key_Down);
        QCOMPARE(form.Memo1->toPlainText(), shownStory(n));
        QCOMPARE(recordText(), QString::number(n));
    }
    QTest::keyClick(form.ListBox1, Qt::Key_Up);
    QCOMPARE(recordText(), u"3"_s);

    QTest::keyClick(form.ListBox1, Qt::Key_PageDown);
    const int row = form.ListBox1->currentRow();
    QVERIFY(row > 3);
    QCOMPARE(recordText(), QString::number(row + 1));
    QCOMPARE(form.Memo1->toPlainText(), shownStory(row + 1));

    QTest::keyClick(form.ListBox1, Qt::Key_End);
    QCOMPARE(recordText(), u"202"_s);
    // At the end of the list Down changes nothing, so nothing is shown again.
    QFile::remove(recordPath(m_folder));
    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    QCOMPARE(recordText(), u"<none>"_s);
}

void TestMainWindow::firstKeyMovesAsFromTheTop_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("story"); // 0: the story a page down from the first row

    QTest::newRow("Down") << Qt::Key_Down << 1;
    QTest::newRow("Home") << Qt::Key_Home << 1;
    QTest::newRow("End") << Qt::Key_End << 202;
    QTest::newRow("PageDown") << Qt::Key_PageDown << 0;
}

void TestMainWindow::firstKeyMovesAsFromTheTop()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, story);
    if (story == 0) {
        // Where PageDown goes from the first row.
        TForm1 paged{ProgramFolder(m_folder)};
        paged.show();
        QVERIFY(QTest::qWaitForWindowExposed(&paged));
        clickRow(paged, 0);
        paged.ListBox1->setFocus();
        QTest::keyClick(paged.ListBox1, Qt::Key_PageDown);
        story = paged.ListBox1->currentRow() + 1;
        QVERIFY(story > 2);
        QFile::remove(recordPath(m_folder));
    }

    // The first run: nothing highlighted, and the first key in the list.
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ListBox1->setFocus();
    QCOMPARE(form.ListBox1->currentRow(), -1);
    QTest::keyClick(form.ListBox1, key);
    QCOMPARE(form.ListBox1->currentRow(), story - 1);
    QCOMPARE(recordText(), QString::number(story));
    QCOMPARE(form.Memo1->toPlainText(), shownStory(story));
}

void TestMainWindow::typeAheadShowsStoriesAsTyped()
{
    TForm1 form{ProgramFolder(m_folder)};
    qint64 now = 1000;
    form.ListBox1->typeAhead() = TypeAhead([&now] { return now; });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ListBox1->setFocus();

    const QList<std::pair<Qt::Key, QString>> quick{
        {Qt::Key_0, u"1"_s}, {Qt::Key_2, u"20"_s}, {Qt::Key_7, u"27"_s}};
    for (const auto &[key, record] : quick) {
        now += 100;
        QTest::keyClick(form.ListBox1, key);
        QCOMPARE(recordText(), record);
    }
    QCOMPARE(form.ListBox1->currentRow(), 26);
    QCOMPARE(form.Memo1->toPlainText(), shownStory(27));

    // Enter, Escape and Space go into the prefix and match nothing.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
        now += 100;
        QTest::keyClick(form.ListBox1, key);
        QCOMPARE(form.ListBox1->currentRow(), 26);
        QVERIFY(form.isVisible());
    }

    now += TypeAhead::PauseMs + 100;
    QTest::keyClick(form.ListBox1, Qt::Key_2);
    QCOMPARE(recordText(), u"200"_s);
    QCOMPARE(form.Memo1->toPlainText(), shownStory(200));

    // Typing the chosen row again still shows it.
    QFile::remove(recordPath(m_folder));
    now += TypeAhead::PauseMs + 100;
    QTest::keyClick(form.ListBox1, Qt::Key_2);
    QCOMPARE(recordText(), u"200"_s);

    now += TypeAhead::PauseMs + 100;
    QTest::keyClick(form.ListBox1, Qt::Key_Backspace);
    QCOMPARE(form.ListBox1->currentRow(), 0);
    QCOMPARE(recordText(), u"1"_s);
}

void TestMainWindow::linksOpenInTheBrowser()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(u"http"_s, &recorder, "openUrl");
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTest::mouseClick(form.Label1, Qt::LeftButton);
    QTest::mouseClick(form.Label1, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(u"http"_s);

    const QString site = u"http://"_s + webHost();
    QStringList opened;
    for (const QUrl &url : std::as_const(recorder.urls))
        opened << QString::fromUtf8(url.toEncoded());
    QCOMPARE(opened, (QStringList{site + u"/?qq=Tessavorn1.0.20131113"_s,
                                  site + u"/Data/Tessavorn/?qq=Tessavorn1.0.20131113"_s,
                                  site + u"/Links/Go.asp?ID=NQ&qq=Tessavorn1.0.20131113"_s,
                                  site + u"/Links/Go.asp?ID=NQ&qq=Tessavorn1.0.20131113"_s}));
    // The version is read from its field at the moment of the click.
    form.Edit_SoftVer->setText(u"2.0"_s);
    QDesktopServices::setUrlHandler(u"http"_s, &recorder, "openUrl");
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(u"http"_s);
    QCOMPARE(recorder.urls.last().toEncoded(), (site + u"/?qq=Tessavorn2.0"_s).toUtf8());
}

void TestMainWindow::focusStartsOnExitAndFollowsTabOrder()
{
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Button1);

    // Forwards the ring of each page, and Shift+Tab walks it exactly backwards.
    auto cycle = [](int steps, bool forwards) {
        QList<QWidget *> seen;
        for (int i = 0; i < steps; ++i) {
            seen << QApplication::focusWidget();
            if (forwards)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        }
        return seen;
    };
    auto reversed = [](QList<QWidget *> ring) {
        std::reverse(ring.begin(), ring.end());
        return ring;
    };
    QWidget *tabs = form.PageControl1->tabBar();
    const QList<QWidget *> contents{form.Button1, form.Button2, tabs,        form.ListBox1,
                                    form.Memo1,   form.Button3, form.Button1};
    QCOMPARE(cycle(7, true), contents);
    form.Button1->setFocus();
    QCOMPARE(cycle(7, false), reversed(contents));

    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.Button1->setFocus();
    const QList<QWidget *> about{form.Button1, form.Button2, tabs, form.Button3, form.Button1};
    QCOMPARE(cycle(5, true), about);
    form.Button1->setFocus();
    QCOMPARE(cycle(5, false), reversed(about));
}

void TestMainWindow::onlyTheUsersChoiceShowsAStory_data()
{
    QTest::addColumn<QByteArray>("record"); // empty: no record file
    QTest::addColumn<QString>("actions");   // see play()
    QTest::addColumn<int>("shown");         // story in the pane, 0 for none
    QTest::addColumn<QString>("recorded");  // the record afterwards
    QTest::addColumn<int>("selected");      // the highlighted row, -1 for none

    // Tab from 退出 reaches the list on the third key: focus alone chooses nothing.
    const QString intoList = u"tab tab tab"_s;
    QTest::newRow("focus arrives, first run") << QByteArray() << intoList << 0 << u"<none>"_s << -1;
    QTest::newRow("focus arrives, record 202") << "202"_ba << intoList << 0 << u"202"_s << -1;
    QTest::newRow("focus arrives, record not a number") << "x"_ba << intoList << 0 << u"x"_s << -1;
    QTest::newRow("focus arrives, restored row") << "12"_ba << intoList << 0 << u"12"_s << 12;
    QTest::newRow("focus arrives back from the pane")
        << QByteArray() << u"pane backtab"_s << 0 << u"<none>"_s << -1;
    QTest::newRow("first Down after focus shows 001")
        << QByteArray() << intoList + u" down"_s << 1 << u"1"_s << 0;
    QTest::newRow("first Down after focus, record 202")
        << "202"_ba << intoList + u" down"_s << 1 << u"1"_s << 0;
    QTest::newRow("first Down after the restored row")
        << "12"_ba << intoList + u" down"_s << 14 << u"14"_s << 13;
    QTest::newRow("Right moves down as Down does")
        << "12"_ba << intoList + u" right"_s << 14 << u"14"_s << 13;
    QTest::newRow("Left moves up as Up does") << "12"_ba << intoList + u" left"_s << 12 << u"12"_s << 11;
    QTest::newRow("Home after focus shows 001") << "12"_ba << intoList + u" home"_s << 1 << u"1"_s << 0;
    QTest::newRow("click on 001 after focus arrived")
        << QByteArray() << intoList + u" click:0"_s << 1 << u"1"_s << 0;
    QTest::newRow("click on the restored row") << "12"_ba << u"click:12"_s << 13 << u"13"_s << 12;
    QTest::newRow("left double-click chooses") << QByteArray() << u"dclick:5"_s << 6 << u"6"_s << 5;
    QTest::newRow("right click") << QByteArray() << u"rclick:5"_s << 0 << u"<none>"_s << -1;
    QTest::newRow("right double-click") << QByteArray() << u"rdclick:5"_s << 0 << u"<none>"_s << -1;
    QTest::newRow("right double-click, restored row") << "12"_ba << u"rdclick:5"_s << 0 << u"12"_s << 12;
    QTest::newRow("right double-click on the chosen row")
        << QByteArray() << u"click:3 rdclick:3"_s << 4 << u"4"_s << 3;
    QTest::newRow("right double-click after a choice")
        << QByteArray() << u"click:3 rdclick:7"_s << 4 << u"4"_s << 3;
    QTest::newRow("middle click") << QByteArray() << u"mclick:5"_s << 0 << u"<none>"_s << -1;
    QTest::newRow("middle double-click") << QByteArray() << u"click:3 mdclick:7"_s << 4 << u"4"_s << 3;
    QTest::newRow("right drag across rows") << QByteArray() << u"click:3 rdrag:5"_s << 4 << u"4"_s << 3;
    QTest::newRow("Space in the list after focus")
        << QByteArray() << intoList + u" space"_s << 0 << u"<none>"_s << -1;
    // Ctrl and Alt with a key are not typing, nor Qt's own selection toggle.
    QTest::newRow("Ctrl+Space on the chosen row")
        << QByteArray() << u"click:3 ctrl+space"_s << 4 << u"4"_s << 3;
    QTest::newRow("Ctrl+Space on the restored row")
        << "12"_ba << intoList + u" ctrl+space"_s << 0 << u"12"_s << 12;
    QTest::newRow("Alt+2 after a choice") << QByteArray() << u"click:3 alt+2"_s << 4 << u"4"_s << 3;
    QTest::newRow("Ctrl+2 after a choice") << QByteArray() << u"click:3 ctrl+2"_s << 4 << u"4"_s << 3;
    QTest::newRow("Alt+a on the restored row") << "12"_ba << intoList + u" alt+a"_s << 0 << u"12"_s << 12;
}

void TestMainWindow::onlyTheUsersChoiceShowsAStory()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, actions);
    QFETCH(int, shown);
    QFETCH(QString, recorded);
    QFETCH(int, selected);

    if (!record.isEmpty())
        writeRecord(record);
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Button1);

    play(form, actions);
    QCOMPARE(form.Memo1->toPlainText(), shown ? shownStory(shown) : QString());
    QCOMPARE(recordText(), recorded);
    const QList<QListWidgetItem *> highlighted = form.ListBox1->selectedItems();
    QCOMPARE(highlighted.size(), selected < 0 ? 0 : 1);
    if (selected >= 0)
        QCOMPARE(form.ListBox1->row(highlighted.first()), selected);
}

void TestMainWindow::textSizeStepsBetweenItsLimits_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<int>("pixels"); // the story pane's text afterwards

    const auto times = [](const QString &step, int n) { return QStringList(n, step).join(u' '); };
    QTest::newRow("as it starts") << QString() << PaneTextSize::DefaultPixels;
    QTest::newRow("Ctrl+Plus") << u"ctrl+plus"_s << 21;
    QTest::newRow("Ctrl+= as well") << u"ctrl+equal ctrl+equal"_s << 24;
    QTest::newRow("never above the largest") << times(u"ctrl+plus"_s, 20) << PaneTextSize::LargestPixels;
    QTest::newRow("Ctrl+Minus") << u"ctrl+minus"_s << 17;
    QTest::newRow("never below the smallest") << times(u"ctrl+minus"_s, 20) << PaneTextSize::SmallestPixels;
    QTest::newRow("Ctrl+0 back to the usual size")
        << u"ctrl+plus ctrl+plus ctrl+plus ctrl+0"_s << PaneTextSize::DefaultPixels;
    QTest::newRow("Ctrl+wheel away") << u"ctrl+wheel:2"_s << 24;
    QTest::newRow("Ctrl+wheel towards") << u"ctrl+wheel:-1"_s << 17;
    QTest::newRow("from the list") << u"tab tab tab ctrl+plus"_s << 21;
    QTest::newRow("from the pane") << u"pane ctrl+minus"_s << 17;
}

void TestMainWindow::textSizeStepsBetweenItsLimits()
{
    QFETCH(QString, actions);
    QFETCH(int, pixels);

    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QFont status = form.StatusBar1Panel0->font();
    play(form, actions);

    QCOMPARE(form.Memo1->font().pixelSize(), pixels);
    // Only the story's text changes size; nothing is chosen and nothing written.
    QCOMPARE(form.ListBox1->font().pixelSize(), 16);
    QCOMPARE(form.Button1->font().pixelSize(), 16);
    QCOMPARE(form.Label1->font().pixelSize(), 13);
    QCOMPARE(form.StatusBar1Panel0->font(), status);
    QVERIFY(form.ListBox1->selectedItems().isEmpty());
    QCOMPARE(recordText(), u"<none>"_s);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
}

void TestMainWindow::readingAloudGoesSentenceBySentenceUntilStopped_data()
{
    QTest::addColumn<QString>("stop"); // see play()
    QTest::newRow("another story chosen") << u"click:4"_s;
    QTest::newRow("the reader typing") << u"pane type"_s;
    QTest::newRow("关于 shown") << u"about"_s;
    QTest::newRow("F7") << u"f7"_s;
    QTest::newRow("the window closed") << u"close"_s;
}

void TestMainWindow::readingAloudGoesSentenceBySentenceUntilStopped()
{
    QFETCH(QString, stop);
    if (!defaultSpeechEngineFactory())
        QSKIP("built without Qt's speech module: no reading aloud");
    SpeechLog log;
    FakeSpeechEngine *engine = nullptr;
    TForm1 form{ProgramFolder(m_folder)};
    form.readingComfort().setSpeechEngineFactory([&] {
        auto made = std::make_unique<FakeSpeechEngine>(log, SpeechEngine::Availability::Available);
        engine = made.get();
        return made;
    });
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Story 3 is two sentences, a line each; the reading follows them and marks each.
    const auto marked = [&form] {
        QStringList texts;
        for (const QTextEdit::ExtraSelection &s : form.Memo1->extraSelections())
            texts << s.cursor.selectedText();
        return texts;
    };
    play(form, u"click:2 f5"_s);
    QVERIFY(engine);
    QCOMPARE(log.said, QStringList{u"故事3"_s});
    QCOMPARE(marked(), QStringList{u"故事3"_s});
    engine->finishUtterance();
    QCOMPARE(log.said, (QStringList{u"故事3"_s, u"第二行"_s}));
    QCOMPARE(marked(), QStringList{u"第二行"_s});
    QVERIFY(log.sounding);

    play(form, stop);
    QVERIFY(!log.sounding);
    QVERIFY(marked().isEmpty());
    // Nothing more is read, even if the engine reports the last sentence done.
    engine->finishUtterance();
    QCOMPARE(log.said.size(), 2);
}

void TestMainWindow::readingKeysActOnlyOnTheShownStory_data()
{
    QTest::addColumn<QString>("actions"); // see play()
    QTest::addColumn<QStringList>("said");
    QTest::newRow("F5 on the story page") << u"click:2 f5"_s << QStringList{u"故事3"_s};
    QTest::newRow("F5 with 关于 shown") << u"click:2 about f5"_s << QStringList();
    QTest::newRow("F5 and F6 with 关于 shown") << u"click:2 about f5 f6 f6"_s << QStringList();
    QTest::newRow("F5 back on the story page")
        << u"click:2 about f5 contents f5"_s << QStringList{u"故事3"_s};
}

void TestMainWindow::readingKeysActOnlyOnTheShownStory()
{
    QFETCH(QString, actions);
    QFETCH(QStringList, said);
    if (!defaultSpeechEngineFactory())
        QSKIP("built without Qt's speech module: no reading aloud");
    SpeechLog log;
    TForm1 form{ProgramFolder(m_folder)};
    form.readingComfort().setSpeechEngineFactory(
        [&] { return std::make_unique<FakeSpeechEngine>(log, SpeechEngine::Availability::Available); });
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    play(form, actions);
    QCOMPARE(log.said, said);
    QCOMPARE(log.sounding, !said.isEmpty());
}

void TestMainWindow::switchingPagesKeepsTheFocusInTheRing_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("focused");   // object name of the control with the focus afterwards
    QTest::addColumn<QString>("nextByTab"); // and of the one Tab goes to from there

    QTest::newRow("关于 clicked from the list") << u"click:2 about"_s << u"tabs"_s << u"Button3"_s;
    QTest::newRow("关于 clicked from the pane") << u"pane about"_s << u"tabs"_s << u"Button3"_s;
    QTest::newRow("关于 clicked from 退出") << u"about"_s << u"Button1"_s << u"Button2"_s;
    QTest::newRow("关于 and back from the list") << u"click:2 about contents"_s << u"tabs"_s << u"ListBox1"_s;
}

void TestMainWindow::switchingPagesKeepsTheFocusInTheRing()
{
    QFETCH(QString, actions);
    QFETCH(QString, focused);
    QFETCH(QString, nextByTab);

    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    play(form, actions);

    const auto name = [&form](QWidget *w) {
        return w == form.PageControl1->tabBar() ? u"tabs"_s : w ? w->objectName() : u"<none>"_s;
    };
    QCOMPARE(name(QApplication::focusWidget()), focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(name(QApplication::focusWidget()), nextByTab);
    // The selection and the pane stay as they were.
    QCOMPARE(form.Memo1->toPlainText(), actions.contains(u"click:2"_s) ? shownStory(3) : QString());
}

void TestMainWindow::exitClosesTheWindowWithoutWriting_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << u"click"_s;
    QTest::newRow("Enter right after start-up") << u"enter"_s;
    QTest::newRow("Space right after start-up") << u"space"_s;
}

void TestMainWindow::exitClosesTheWindowWithoutWriting()
{
    QFETCH(QString, how);
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Escape is no cancel key here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(form.isVisible());

    if (how == u"click"_s)
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    else
        QTest::keyClick(QApplication::focusWidget(), how == u"enter"_s ? Qt::Key_Return : Qt::Key_Space);
    QVERIFY(!form.isVisible());
    QCOMPARE(recordText(), u"<none>"_s);
}

void TestMainWindow::skinLeavesTaggedControlsAlone()
{
    TForm1 form{ProgramFolder(m_folder)};
    TSkinData *skin = form.SkinData1;
    QVERIFY(skin->Active());
    QVERIFY(!skin->isVisible());
    QCOMPARE(skin->DisableTag(), 99);
    QVERIFY(skin->skins(form.Button1));
    QVERIFY(skin->skins(form.ListBox1));
    QVERIFY(skin->skins(form.StatusBar1));
    QVERIFY(!skin->skins(form.Label1)); // labels are no kind the skin draws
    QVERIFY(!form.styleSheet().isEmpty());

    form.Button3->setProperty("tag", 99);
    skin->setSkinControls(skin->SkinControls() & ~TSkinData::SkinControlKinds(TSkinData::xcStatusBar));
    skin->setActive(true);
    QVERIFY(skin->skins(form.Button1));
    QVERIFY(!skin->skins(form.Button3));
    QVERIFY(!skin->skins(form.StatusBar1));

    skin->setActive(false);
    QVERIFY(!skin->skins(form.Button1));
    QVERIFY(form.styleSheet().isEmpty());
}

void TestMainWindow::paneMenuWearsTheSkin()
{
    TForm1 form{ProgramFolder(m_folder)};
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The menu as the pane opens it: drawn on the skin's paper, not the platform's.
    const auto menuBackground = [&form] {
        const std::unique_ptr<QMenu> menu(form.commands().createPaneMenu());
        menu->popup(form.Memo1->mapToGlobal(QPoint(40, 40)));
        if (!QTest::qWaitForWindowExposed(menu.get()))
            return std::pair(false, QColor());
        return std::pair(form.SkinData1->skins(menu.get()), menu->grab().toImage().pixelColor(6, 2));
    };
    const auto [skinned, paper] = menuBackground();
    QVERIFY(skinned);
    QCOMPARE(paper, QColor(0xfb, 0xf7, 0xee));

    form.SkinData1->setActive(false);
    const auto [plain, platform] = menuBackground();
    QVERIFY(!plain);
    QVERIFY(platform != paper);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
