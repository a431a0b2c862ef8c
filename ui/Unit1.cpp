#include "Unit1.h"

#include "storyfile.h"
#include "weblinks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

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

} // namespace

TForm1::TForm1(const QString &programFolder, QWidget *parent)
    : QWidget(parent), m_programFolder(programFolder), m_record(programFolder, &m_recordField)
{
    Form1 = this;
    installFontFallbacks();
    // A fixed frame with the system menu, minimise and close, but no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setupUi(this);
    m_recordField = PlainTextTarget(Memo_Num);

    applyFonts();
    setFixedSize(size());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label2->setText(Label2->text().arg(webHost()));
    Label1->adjustSize();
    Label2->adjustSize();

    // The status bar's panels sit in it side by side.
    StatusBar1->addWidget(StatusBar1Panel0);
    StatusBar1->addWidget(StatusBar1Panel1, 1);

    for (int i = 0; i < ListBox1->count(); ++i)
        m_rows << ListBox1->item(i)->text();

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(Label1, &TLinkLabel::clicked, this, [this] { Label1Click(Label1); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm1::onCurrentRowChanged);
    ListBox1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);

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
    // The definition names font families and gives character heights in pixels.
    // Every control without a font of its own takes the window's, set on it
    // directly: controls with a class font of the platform would not inherit it.
    auto withPixelHeight = [](QFont font, const QWidget *w) {
        font.setPixelSize(w->property("pixelHeight").toInt());
        return font;
    };
    const QFont windowFont = withPixelHeight(font(), this);
    setFont(windowFont);

    const QList<QWidget *> controls = findChildren<QWidget *>();
    for (QWidget *w : controls) {
        if (w == StatusBar1 || w->parentWidget() == StatusBar1)
            continue;
        if (w->property("pixelHeight").isValid()) {
            QFont own = windowFont;
            own.setFamilies(w->font().families());
            w->setFont(withPixelHeight(own, w));
        } else {
            w->setFont(windowFont);
        }
    }

    // The status bar keeps the system's font.
    const QFont statusFont = QApplication::font(StatusBar1);
    StatusBar1->setFont(statusFont);
    StatusBar1Panel0->setFont(statusFont);
    StatusBar1Panel1->setFont(statusFont);
}

void TForm1::FormCreate(QObject *Sender)
{
    Q_UNUSED(Sender);
    ProductCode = u"Tessavorn"_s;
    Form1->setWindowTitle(u"Morrowick软件版"_s + Edit_SoftVer->text());
    StatusBar1Panel1->setText(u"共"_s + QString::number(ListBox1->count()) + u"条信息"_s);

    try {
        if (const std::optional<int> row = m_record.restorePosition(ListBox1->count()))
            selectRowQuietly(*row);
    } catch (...) {
        // A record that can't be restored leaves the list without a selection.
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
    openWebLink(WebLink::Update, Edit_SoftVer->text(), m_opener);
}

void TForm1::Button3Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    openWebLink(WebLink::Online, Edit_SoftVer->text(), m_opener);
}

void TForm1::Label1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    openWebLink(WebLink::Promotion, Edit_SoftVer->text(), m_opener);
}

void TForm1::ListBox1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    try {
        const int n = ListBox1->currentRow() + 1;
        // A new choice ends the showing of the one before, which is then never
        // recorded: a story is recorded once it is whole in the pane.
        Memo1->stopShowingStory();
        m_stories.load(storyPath(m_programFolder, n), [this, n](const PaneStory &story) {
            Memo1->showStory(story, [this, n] { m_record.write(n); });
        });
    } catch (...) {
        // A story that can't be shown leaves the pane and the record as they were.
    }
}

void TForm1::selectRowQuietly(int row)
{
    m_selectingQuietly = true;
    ListBox1->setCurrentRow(row);
    m_selectingQuietly = false;
    ListBox1->scrollToItem(ListBox1->item(row));
}

void TForm1::onCurrentRowChanged(int row)
{
    if (!m_selectingQuietly && row >= 0)
        ListBox1Click(ListBox1);
}

void TForm1::typeAheadChosen(std::optional<int> row)
{
    if (!row)
        return;
    selectRowQuietly(*row);
    ListBox1Click(ListBox1);
}

bool TForm1::typeAheadKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        typeAheadChosen(m_typeAhead.backspace(m_rows));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        typeAheadChosen(m_typeAhead.typed(u'\r', m_rows));
        return true;
    case Qt::Key_Escape:
        typeAheadChosen(m_typeAhead.typed(QChar(0x1B), m_rows));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty())
        return false; // navigation keys are the list's own
    typeAheadText(text);
    return true;
}

void TForm1::typeAheadText(const QString &text)
{
    for (const QChar c : text)
        typeAheadChosen(m_typeAhead.typed(c, m_rows));
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListBox1) {
        if (event->type() == QEvent::KeyPress)
            return typeAheadKey(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::InputMethod) {
            // Text from an input method is typed characters too.
            typeAheadText(static_cast<QInputMethodEvent *>(event)->commitString());
            return true;
        }
    } else if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int row = ListBox1->indexAt(mouse->position().toPoint()).row();
        // Only the left button on a row chooses; elsewhere the selection stays.
        if (mouse->button() != Qt::LeftButton || row < 0)
            return true;
        // A click on the chosen row shows it again, and keeps it chosen whatever
        // the modifiers; any other row follows from the change of row.
        if (row == ListBox1->currentRow()) {
            ListBox1Click(ListBox1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent *event)
{
    // Once, on the first showing: centred on the whole desktop across all
    // screens, but never left of or above its top-left corner.
    if (!m_placed) {
        m_placed = true;
        const QRect desktop = screen()->virtualGeometry();
        const QSize outer = frameGeometry().size();
        move(qMax(desktop.left(), desktop.left() + (desktop.width() - outer.width()) / 2),
             qMax(desktop.top(), desktop.top() + (desktop.height() - outer.height()) / 2));
    }
    QWidget::showEvent(event);
}
