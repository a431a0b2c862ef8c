#include "Unit1.h"

#include "desktoplinkopener.h"
#include "frameextents.h"
#include "panetextsize.h"
#include "programfolder.h"
#include "readingcomfort.h"
#include "readingrecord.h"
#include "storyloader.h"
#include "ui_Unit1.h"
#include "weblinks.h"
#include "windowcommands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

TForm1 *Form1 = nullptr;

namespace {

// The window's fonts are named as Windows names them. Where those are not
// installed, one CJK face of the system stands in for both: a second face,
// the serif one, would map another 12 MiB of font into every reader.
void installFontFallbacks()
{
    static const bool installed = [] {
        QFont::insertSubstitutions(u"宋体"_s, {u"SimSun"_s, u"NSimSun"_s, u"Noto Sans CJK SC"_s});
        QFont::insertSubstitutions(u"微软雅黑"_s, {u"Microsoft YaHei"_s, u"Noto Sans CJK SC"_s});
        return true;
    }();
    Q_UNUSED(installed);
}

// The families as they are installed: a Windows name the system lacks becomes
// its first installed stand-in. Asking for a missing family by name makes the
// font database search the system's fallbacks for it at every size, which
// was the most expensive part of showing the window.
QStringList installedFamilies(const QStringList &families)
{
    QStringList installed;
    for (const QString &family : families) {
        if (QFontDatabase::hasFamily(family)) {
            installed << family;
            continue;
        }
        const QStringList standIns = QFont::substitutes(family);
        const auto found = std::find_if(standIns.begin(), standIns.end(),
                                        [](const QString &f) { return QFontDatabase::hasFamily(f); });
        installed << (found == standIns.end() ? family : *found);
    }
    return installed;
}

// A font of the platform's, for a kind of control, with the window's faces
// behind it for the characters its face lacks. Where Windows names a face the
// system does not have (under Wine, without its own fonts), the window's face
// takes its place at the platform's size: the font database would otherwise
// match the name to whichever face it finds, a serif one in a sans-serif window.
QFont platformFont(QFont font, const QFont &windowFont)
{
#ifdef Q_OS_WIN
    if (!QFontDatabase::hasFamily(font.family())) {
        font.setFamilies(windowFont.families());
        return font;
    }
#endif
    QStringList families = font.families() + windowFont.families();
    families.removeDuplicates();
    font.setFamilies(families);
    return font;
}

} // namespace

struct TForm1::Parts
{
    explicit Parts(ProgramFolder folder) : programFolder(std::move(folder)), record(programFolder) {}

    ProgramFolder programFolder;
    ReadingRecord record;
    DesktopLinkOpener opener;
    StoryLoader stories;
    // Reading aloud, the text size, and the keys and menu that command them.
    ReadingComfort *reading = nullptr;
    PaneTextSize *textSize = nullptr;
    WindowCommands *commands = nullptr;
    std::optional<FrameMarginsQuery> frameQuery;
    bool placed = false;
    bool painted = false;
};

TForm1::TForm1(ProgramFolder programFolder, QWidget *parent)
    : QWidget(parent), m_parts(std::make_unique<Parts>(std::move(programFolder))),
      m_programFolder(m_parts->programFolder), m_record(m_parts->record), m_stories(m_parts->stories)
{
    Form1 = this;
    installFontFallbacks();
    // A fixed frame with the system menu, minimise and close, but no maximise.
    // On Windows a frame that sizes is one that maximises too, whatever the
    // window's fixed size says (Wine hands such a window to the X window
    // manager as resizable), so the frame is a dialog's, which does neither.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    Ui::TForm1 form;
    form.setupUi(this);
    PageControl1 = form.PageControl1;
    TabSheet1 = form.TabSheet1;
    TabSheet1Layout = form.TabSheet1Layout;
    ListBox1 = form.ListBox1;
    Memo1 = form.Memo1;
    Memo_Num = form.Memo_Num;
    TabSheet2 = form.TabSheet2;
    Label2 = form.Label2;
    Label1 = form.Label1;
    Button3 = form.Button3;
    Button2 = form.Button2;
    Button1 = form.Button1;
    Edit_SoftVer = form.Edit_SoftVer;
    StatusBar1 = form.StatusBar1;
    StatusBar1Panel0 = form.StatusBar1Panel0;
    StatusBar1Panel1 = form.StatusBar1Panel1;
    SkinData1 = form.SkinData1;

    applyFonts();
    m_parts->reading = new ReadingComfort(Memo1, this);
    m_parts->textSize = new PaneTextSize(Memo1, this);
    m_parts->commands =
        new WindowCommands(this, Memo1, m_parts->reading, m_parts->textSize, &Memo1->pinyin());
    setFixedSize(size());
    // The window exists from here on, with its fixed size, so that the window
    // manager can be asked for its frame while the rest is made ready.
    create();
    m_parts->frameQuery.emplace(windowHandle());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label2->setText(Label2->text().arg(webHost()));
    Label1->adjustSize();
    Label2->adjustSize();

    // The status bar's panels sit in it side by side.
    StatusBar1->addWidget(StatusBar1Panel0);
    StatusBar1->addWidget(StatusBar1Panel1, 1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(Label1, &TLinkLabel::clicked, this, [this] { Label1Click(Label1); });
    connect(ListBox1, &TListBox::chosen, this, [this] { ListBox1Click(ListBox1); });
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::keepFocusInRing);

    Button1->setFocus();
    FormCreate(this);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

ReadingComfort &TForm1::readingComfort()
{
    return *m_parts->reading;
}

WindowCommands &TForm1::commands()
{
    return *m_parts->commands;
}

void TForm1::chooseRow(int row)
{
    ListBox1->chooseRow(row);
}

void TForm1::applyFonts()
{
    // The definition names each font's family and character height in pixels
    // (the properties fontFamily and pixelHeight), and they are applied here
    // once, with the families as installed: a font asked for by a family the
    // system lacks makes the font database search all its fonts for a stand-in
    // at every size. Every control without a font of its own takes the
    // window's, set on it directly: controls with a class font of the platform
    // would not inherit it.
    auto definedFont = [](const QWidget *w, QFont font) {
        font.setFamilies(installedFamilies({w->property("fontFamily").toString()}));
        font.setPixelSize(w->property("pixelHeight").toInt());
        return font;
    };
    const QFont windowFont = definedFont(this, font());
    setFont(windowFont);

    const QList<QWidget *> controls = findChildren<QWidget *>();
    for (QWidget *w : controls) {
        if (w == StatusBar1 || w->parentWidget() == StatusBar1)
            continue;
        w->setFont(w->property("fontFamily").isValid() ? definedFont(w, windowFont) : windowFont);
    }

    // The status bar keeps the system's font. Its Chinese text takes its
    // characters from the window's face, in their Chinese forms, rather than
    // from whichever face the system would search out for them.
    const QFont statusFont = platformFont(QApplication::font(StatusBar1), windowFont);
    StatusBar1->setFont(statusFont);
    StatusBar1Panel0->setFont(statusFont);
    StatusBar1Panel1->setFont(statusFont);
    // Menus, such as the story pane's, are windows of their own and take the
    // platform's menu font, in the same way.
    QApplication::setFont(platformFont(QApplication::font("QMenu"), windowFont), "QMenu");
}

void TForm1::FormCreate(QObject *Sender)
{
    Q_UNUSED(Sender);
    ProductCode = u"Tessavorn"_s;
    Form1->setWindowTitle(u"Morrowick软件版"_s + Edit_SoftVer->text());
    StatusBar1Panel1->setText(u"共"_s + QString::number(ListBox1->count()) + u"条信息"_s);

    // The record's text goes through the hidden field, as the record's number
    // comes out of it.
    if (const std::optional<QString> text = m_record.read()) {
        Memo_Num->setPlainText(*text);
        if (const std::optional<int> row = ReadingRecord::positionFor(*text, ListBox1->count()))
            ListBox1->selectQuietly(*row);
    }
}

void TForm1::Button1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    close();
}

void TForm1::Button2Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    m_parts->opener.openAddress(webLinkAddress(WebLink::Update, ProductCode, Edit_SoftVer->text()));
}

void TForm1::Button3Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    m_parts->opener.openAddress(webLinkAddress(WebLink::Online, ProductCode, Edit_SoftVer->text()));
}

void TForm1::Label1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    m_parts->opener.openAddress(webLinkAddress(WebLink::Promotion, ProductCode, Edit_SoftVer->text()));
}

void TForm1::ListBox1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    const int n = ListBox1->currentRow() + 1;
    // A story still going into the pane goes on until this one is loaded and
    // takes its place, so that a story that can't be loaded leaves the pane as
    // it was. A story is recorded once it is whole in the pane.
    m_stories.load(m_programFolder, n, [this, n](const PaneStory &story) {
        Memo1->showStory(story, [this, n] { recordStory(n); });
    });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // What the reader asked for last is done before the program ends, with the
    // window already gone: the story chosen last is shown and recorded where
    // the medium hands it over in time, and a story on screen is recorded even
    // where it is not yet whole in the pane.
    hide();
    m_stories.finishLoad(std::chrono::milliseconds(StoryLoader::ClosingWaitMs));
    Memo1->showStoryGoingInAsShown();
    QWidget::closeEvent(event);
}

void TForm1::recordStory(int storyNumber)
{
    // The number goes to the record through the hidden field, which keeps it.
    const QString number = QString::number(storyNumber);
    Memo_Num->setPlainText(number);
    m_stories.writeRecord(m_record, number);
}

QList<QWidget *> TForm1::tabRing() const
{
    if (PageControl1->currentWidget() == TabSheet1)
        return {Button1, Button2, PageControl1->tabBar(), ListBox1, Memo1, Button3};
    return {Button1, Button2, PageControl1->tabBar(), Button3};
}

bool TForm1::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab walk the window's controls in one fixed ring, each way
    // the exact reverse of the other; the hidden fields and the pages
    // themselves are never in it.
    const QList<QWidget *> ring = tabRing();
    QWidget *focus = QApplication::focusWidget();
    const auto at = std::find_if(ring.begin(), ring.end(), [focus](QWidget *w) {
        return w == focus || (focus && w->isAncestorOf(focus));
    });
    if (at == ring.end())
        return QWidget::focusNextPrevChild(next);
    const qsizetype from = at - ring.begin();
    for (qsizetype step = 1; step < ring.size(); ++step) {
        QWidget *candidate = ring.at((from + (next ? step : ring.size() - step)) % ring.size());
        if (candidate->isVisible() && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void TForm1::keepFocusInRing()
{
    // A page that is switched away from takes its focused control out of
    // sight; the focus then goes to the page tabs, not to the page itself.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || window() != focus->window())
        return;
    const QList<QWidget *> ring = tabRing();
    const bool inRing = std::any_of(ring.begin(), ring.end(),
                                    [focus](QWidget *w) { return w == focus || w->isAncestorOf(focus); });
    if (!inRing || !focus->isVisible())
        PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
}

void TForm1::placeOnDesktop(const QMargins &reported)
{
    // The whole frame, title bar included, centred on the whole desktop across
    // all screens, but never left of or above its top-left corner.
    const QRect desktop = screen()->virtualGeometry();
    const QMargins frame = frameWithinDesktop(reported, size(), desktop);
    const QSize outer = size().grownBy(frame);
    const QPoint frameTopLeft(qMax(desktop.left(), desktop.left() + (desktop.width() - outer.width()) / 2),
                              qMax(desktop.top(), desktop.top() + (desktop.height() - outer.height()) / 2));
    setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size()));
}

void TForm1::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!std::exchange(m_parts->painted, true))
        emit firstPainted();
}

void TForm1::showEvent(QShowEvent *event)
{
    // Placed once, on the first showing, before the window is mapped.
    if (!m_parts->placed) {
        m_parts->placed = true;
        if (const std::optional<QMargins> frame = m_parts->frameQuery->margins()) {
            placeOnDesktop(*frame);
        } else {
            placeOnDesktop(windowHandle()->frameMargins());
            placeAgainWhenFramed(50);
        }
    }
    QWidget::showEvent(event);
}

void TForm1::placeAgainWhenFramed(int triesLeft)
{
    // Where the frame could not be known before showing, the window manager
    // tells it as it frames the window, a moment after mapping it.
    const QMargins frame = windowHandle()->frameMargins();
    if (!frame.isNull())
        placeOnDesktop(frame);
    else if (triesLeft > 0)
        QTimer::singleShot(10, this, [this, triesLeft] { placeAgainWhenFramed(triesLeft - 1); });
}
