#include "Unit1.h"

#include "storyfile.h"
#include "weblinks.h"

#include <QApplication>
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

TForm1::TForm1(ProgramFolder programFolder, QWidget *parent)
    : QWidget(parent), m_programFolder(std::move(programFolder)), m_record(m_programFolder)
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
    setupUi(this);

    applyFonts();
    m_comfort = new ReadingComfort(Memo1, this);
    setFixedSize(size());
    // The window exists from here on, with its fixed size, so that the window
    // manager can be asked for its frame while the rest is made ready.
    create();
    m_frameQuery.emplace(windowHandle());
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
    m_opener.openAddress(webLinkAddress(WebLink::Update, ProductCode, Edit_SoftVer->text()));
}

void TForm1::Button3Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    m_opener.openAddress(webLinkAddress(WebLink::Online, ProductCode, Edit_SoftVer->text()));
}

void TForm1::Label1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    m_opener.openAddress(webLinkAddress(WebLink::Promotion, ProductCode, Edit_SoftVer->text()));
}

void TForm1::ListBox1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    const int n = ListBox1->currentRow() + 1;
    // A new choice ends the showing of the one before, which is then never
    // recorded: a story is recorded once it is whole in the pane.
    Memo1->stopShowingStory();
    m_stories.load(m_programFolder, n, [this, n](const PaneStory &story) {
        Memo1->showStory(story, [this, n] { recordStory(n); });
    });
}

void TForm1::recordStory(int storyNumber)
{
    // The number goes to the record through the hidden field, which keeps it.
    const QString number = QString::number(storyNumber);
    Memo_Num->setPlainText(number);
    m_record.write(number);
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

void TForm1::placeOnDesktop(const QMargins &frame)
{
    // The whole frame, title bar included, centred on the whole desktop across
    // all screens, but never left of or above its top-left corner.
    const QRect desktop = screen()->virtualGeometry();
    const QSize outer = size().grownBy(frame);
    const QPoint frameTopLeft(qMax(desktop.left(), desktop.left() + (desktop.width() - outer.width()) / 2),
                              qMax(desktop.top(), desktop.top() + (desktop.height() - outer.height()) / 2));
    setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size()));
}

void TForm1::showEvent(QShowEvent *event)
{
    // Placed once, on the first showing, before the window is mapped.
    if (!m_placed) {
        m_placed = true;
        if (const std::optional<QMargins> frame = m_frameQuery->margins()) {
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
