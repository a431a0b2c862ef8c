#include "listbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The rows as a Windows list box spaces them: by the height of the list's
// font, its em, and not by the line spacing Qt takes from the face. The CJK
// faces that stand in for the window's font on other systems set their line
// spacing by their Latin ascent and descent, half an em more than their
// ideographs need, which would show a third fewer rows. The text is drawn
// with its ideographs centred in the row, where the face's line box would put
// them lower.
class CatalogueRows : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // An em and one pixel between neighbouring rows' characters.
    static int rowHeight(const QFont &font) { return QFontInfo(font).pixelSize() + 1; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(rowHeight(option.font));
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QWidget *widget = item.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();

        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);

        const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (item.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
        const bool selected = item.state & QStyle::State_Selected;
        // Inside the text's place, the margin the styles keep for the focus frame.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(margin, 0, -margin, 0);
        const QFontMetricsF metrics(item.font);
        // A square ideograph stands for the box every character of a title keeps within.
        const QRectF ink = metrics.tightBoundingRect(u"国"_s);
        const qreal baseline = item.rect.top() + (item.rect.height() - ink.height()) / 2 - ink.top();

        painter->save();
        painter->setClipRect(item.rect);
        painter->setFont(item.font);
        painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QString text = metrics.elidedText(item.text, Qt::ElideRight, textRect.width());
        painter->drawText(QPointF(textRect.left(), std::round(baseline)), text);
        painter->restore();

        if (item.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(item);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor =
                item.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }
};

} // namespace

TListBox::TListBox(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new CatalogueRows(this));
}

void TListBox::selectQuietly(int row)
{
    if (row < 0 || row >= count())
        return;
    if (isVisible()) {
        setCurrentRow(row);
        return;
    }
    // The list scrolls only as far as the row needs to be seen, which it can
    // only tell once it is shown at its size.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    setCurrentRow(row);
    setAutoScroll(scrolls);
    m_scrollOnShow = row;
}

void TListBox::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    // Once the window around has given the list its size, which it does as it
    // is shown.
    if (const std::optional<int> row = std::exchange(m_scrollOnShow, std::nullopt)) {
        QMetaObject::invokeMethod(
            this, [this, row = *row] { scrollToItem(item(row)); }, Qt::QueuedConnection);
    }
}

QStringList TListBox::rowTexts() const
{
    QStringList rows;
    rows.reserve(count());
    for (int i = 0; i < count(); ++i)
        rows << item(i)->text();
    return rows;
}

void TListBox::chooseRow(int row)
{
    if (row >= 0 && row < count())
        choose(row);
}

void TListBox::choose(std::optional<int> row)
{
    if (!row)
        return;
    selectQuietly(*row);
    emit chosen(*row);
}

void TListBox::focusInEvent(QFocusEvent *event)
{
    // Qt's list makes its first row current when it gains the focus without a
    // current row. Here the focus arriving changes nothing, so that the first
    // arrow key starts from the top and nothing is shown before it.
    const bool hadCurrent = currentIndex().isValid();
    QListWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

namespace {

// The keys that move through the list, with or without modifiers.
bool isMoveKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

void TListBox::keyPressEvent(QKeyEvent *event)
{
    // Ctrl, Alt or Meta with any other key is a command, which the window's
    // shortcuts have had before the list: it is not typing, nor Qt's own
    // selection toggle (Ctrl+Space), so it changes nothing here.
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        !isMoveKey(event->key())) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        choose(m_typeAhead.backspace(rowTexts()));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(m_typeAhead.typed(u'\r', rowTexts()));
        return;
    case Qt::Key_Escape:
        choose(m_typeAhead.typed(QChar(0x1B), rowTexts()));
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QListWidget::keyPressEvent(event);
        return;
    default:
        break;
    }
    if (!event->text().isEmpty() && event->text().front().isPrint()) {
        typeAheadText(event->text());
        return;
    }

    // A one-column list box moves up and down with the left and right arrows too.
    QKeyEvent mapped(event->type(),
                     event->key() == Qt::Key_Left    ? Qt::Key_Up
                     : event->key() == Qt::Key_Right ? Qt::Key_Down
                                                     : event->key(),
                     event->modifiers(), event->text(), event->isAutoRepeat(), event->count());
    const int before = currentRow();
    // With nothing highlighted, End goes to the last row and PageDown a page
    // down, as from the top; Qt's list would go to the first row for either.
    if (before < 0 && count() > 0 && (mapped.key() == Qt::Key_End || mapped.key() == Qt::Key_PageDown))
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QListWidget::keyPressEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
    // Every move the keys make is a choice, and the choice is always highlighted.
    if (currentRow() != before && currentRow() >= 0)
        choose(currentRow());
}

void TListBox::inputMethodEvent(QInputMethodEvent *event)
{
    // Text from an input method is typed characters too.
    typeAheadText(event->commitString());
    event->accept();
}

void TListBox::typeAheadText(const QString &text)
{
    for (const QChar c : text)
        choose(m_typeAhead.typed(c, rowTexts()));
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    // Only the left button chooses, and a press on a row chooses it even when
    // it is chosen already; a press beside the rows changes nothing.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0)
        choose(row);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click is a press like the first.
    mousePressEvent(event);
}

void TListBox::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging with the left button held moves the choice along with it.
    event->accept();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0 && row != currentRow())
        choose(row);
}

void TListBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
