#include "storymemo.h"

#include "panepieces.h"
#include "panepinyin.h"
#include "textcodec.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// A slice goes on for about this long before the event loop has its turn...
constexpr qint64 SliceMs = 20;
// ...and the text goes into the document in batches. Each insertion has the
// pane lay out the document's last paragraphs again, for its scroll bar, so a
// batch is large; but a paragraph costs as much as a few hundred characters, so
// a batch holds few enough of them to go in within a few milliseconds.
constexpr qsizetype BatchUnits = 64 * 1024;
constexpr qsizetype BatchParagraphs = 2000;
// A paste longer than this goes in like a story, in pieces and slices.
constexpr qsizetype LargePaste = PanePieces::MaxPiece / 4;
constexpr int LargeSelection = 1 << 20;

// Tells a screen reader that the pane's text was replaced.
void announceReplaced(QPlainTextEdit *pane, int removed)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QString text = pane->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        QAccessibleTextUpdateEvent event(pane, 0, QString(removed, u' '), text);
        QAccessible::updateAccessibility(&event);
    }
#else
    Q_UNUSED(pane);
    Q_UNUSED(removed);
#endif
}

} // namespace

// A story or a paste going in.
struct TStoryMemo::Fill
{
    PanePieces pieces;
    QTextCursor cursor; // where the next batch goes
    std::function<void()> shown;
    bool story = true; // else a paste
    QString text;      // the story
    bool started = false;
    bool madeReadOnly = false;
};

TStoryMemo::TStoryMemo(QWidget *parent) : QPlainTextEdit(parent), m_pinyin(new PanePinyin(this))
{
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &TStoryMemo::fillSlice);
}

TStoryMemo::~TStoryMemo() = default;

bool TStoryMemo::showsStory(const QString &text) const
{
    return !m_fill && m_shown && !document()->isModified() && text == *m_shown;
}

QTextDocument *TStoryMemo::newDocument() const
{
    // Owned as the pane's own document is, with its settings.
    const QTextDocument *current = document();
    auto *doc = new QTextDocument(current->parent());
    auto *layout = new QPlainTextDocumentLayout(doc);
    layout->setCursorWidth(
        qobject_cast<QPlainTextDocumentLayout *>(current->documentLayout())->cursorWidth());
    doc->setDocumentLayout(layout);
    doc->setDefaultFont(current->defaultFont());
    doc->setDefaultTextOption(current->defaultTextOption());
    doc->setDocumentMargin(current->documentMargin());
    doc->setUseDesignMetrics(current->useDesignMetrics());
    doc->setUndoRedoEnabled(false);
    return doc;
}

void TStoryMemo::showStory(const PaneStory &story, std::function<void()> shown)
{
    stopFill();
    if (showsStory(story.text)) {
        shown();
        return;
    }

    // The story goes into a document of its own; the one shown so far is kept
    // until the story is whole, to be put back if the story can't be shown.
    std::unique_ptr<QTextDocument> doc(newDocument());
    auto fill = std::make_unique<Fill>(Fill{PanePieces(story.text, story.lineEnds), QTextCursor(doc.get()),
                                            std::move(shown), true, story.text});
    // The first screen goes in before the document is shown, so that the pane
    // shows it from its top.
    try {
        if (m_sliceProbe)
            m_sliceProbe();
        insertBatch(*fill);
    } catch (const std::bad_alloc &) {
        return;
    }

    QTextDocument *previous = document();
    m_previousCursor = textCursor();
    m_previousScroll = verticalScrollBar()->value();
    const int previousLength = previous->characterCount() - 1;
    previous->setParent(this);
    m_previous = previous;
    m_previousShown = std::exchange(m_shown, std::nullopt);
    m_fill = std::move(fill);
    setDocument(doc.release());
    // A new story is read from its top, wherever the one before was left.
    verticalScrollBar()->setValue(0);
    announceReplaced(this, previousLength);

    startFill();
}

void TStoryMemo::insertFromMimeData(const QMimeData *source)
{
    // Another program's clipboard is fetched anew each time its text is asked for.
    const QString text = source && !m_fill && source->hasText() ? source->text() : QString();
    if (text.size() <= LargePaste) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString pasted = normaliseLineEnds(text);
    QTextCursor cursor = textCursor();
    QTextCursor start(document());
    start.setPosition(cursor.selectionStart());

    m_fill = std::make_unique<Fill>(
        Fill{PanePieces(pasted, PanePieces::countLineEnds(pasted), start.positionInBlock()),
             cursor,
             {},
             false,
             {}});
    startFill();
}

void TStoryMemo::startFill()
{
    // As much as one slice takes at once; the rest on the event loop, with the
    // reader kept from editing until it is all in.
    fillSlice();
    if (m_fill) {
        m_fill->madeReadOnly = !isReadOnly();
        setReadOnly(true);
        m_slices.start();
    }
}

void TStoryMemo::insertBatch(Fill &fill)
{
    const PanePieces::Batch batch = fill.pieces.next(BatchUnits, BatchParagraphs);
    QTextCursor &cursor = fill.cursor;
    if (!fill.story) {
        // A paste is one step for undo, and replaces the selection.
        if (fill.started) {
            cursor.joinPreviousEditBlock();
        } else {
            cursor.beginEditBlock();
            cursor.removeSelectedText();
        }
    }
    fill.started = true;
    const int start = cursor.position();
    cursor.insertText(batch.text);
    if (!fill.story)
        cursor.endEditBlock();
    for (const qsizetype at : batch.continuations)
        cursor.document()->findBlock(start + int(at)).setUserState(PanePieces::ContinuesLine);
}

void TStoryMemo::fillSlice()
{
    try {
        if (m_sliceProbe)
            m_sliceProbe();
        QElapsedTimer clock;
        clock.start();
        do
            insertBatch(*m_fill);
        while (!m_fill->pieces.atEnd() && clock.elapsed() < SliceMs);
    } catch (const std::bad_alloc &) {
        failFill();
        return;
    }
    if (m_fill->pieces.atEnd())
        finishFill();
}

std::unique_ptr<TStoryMemo::Fill> TStoryMemo::endFill()
{
    m_slices.stop();
    std::unique_ptr<Fill> fill = std::move(m_fill);
    if (fill->madeReadOnly)
        setReadOnly(false);
    if (fill->story)
        document()->setUndoRedoEnabled(true);
    return fill;
}

void TStoryMemo::finishFill()
{
    const std::unique_ptr<Fill> fill = endFill();
    if (!fill->story) {
        ensureCursorVisible();
        return;
    }
    document()->setModified(false);
    m_shown = fill->text;
    dropPrevious();
    try {
        fill->shown();
    } catch (const std::bad_alloc &) {
        // The story is shown; whatever failed after it changes nothing here.
    }
}

void TStoryMemo::failFill()
{
    const std::unique_ptr<Fill> fill = endFill();
    if (!fill->story) {
        // The part of the paste that went in goes out again.
        document()->undo();
        return;
    }
    if (!m_previous)
        return;
    // The document shown before goes back as it was.
    QPointer<QTextDocument> failed = document();
    const int failedLength = failed->characterCount() - 1;
    m_previous->setParent(failed->parent());
    setDocument(m_previous);
    delete failed; // unless the editor deleted it as its own
    m_previous.clear();
    m_shown = std::exchange(m_previousShown, std::nullopt);
    setTextCursor(std::exchange(m_previousCursor, QTextCursor()));
    verticalScrollBar()->setValue(m_previousScroll);
    announceReplaced(this, failedLength);
}

void TStoryMemo::stopFill()
{
    if (!m_fill)
        return;
    const std::unique_ptr<Fill> fill = endFill();
    if (fill->story) {
        // What went in stays shown, as a story not shown whole.
        dropPrevious();
    }
}

void TStoryMemo::dropPrevious()
{
    m_previousCursor = QTextCursor();
    delete m_previous;
    m_previousShown.reset();
}

void TStoryMemo::stopShowingStory()
{
    if (m_fill && m_fill->story)
        stopFill();
}

bool TStoryMemo::hasPiecesBetween(int from, int to) const
{
    const QTextBlock last = document()->findBlock(to);
    for (QTextBlock block = document()->findBlock(from); block != last;) {
        block = block.next();
        if (block.userState() == PanePieces::ContinuesLine)
            return true;
    }
    return false;
}

QString TStoryMemo::storyText(int from, int to) const
{
    QTextCursor range(document());
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    const QString selected = range.selectedText();

    // The paragraph ends before pieces go; every other one is a line end.
    QString text;
    text.reserve(selected.size());
    qsizetype copied = 0;
    const QTextBlock last = document()->findBlock(to);
    for (QTextBlock block = document()->findBlock(from); block != last;) {
        block = block.next();
        if (block.userState() != PanePieces::ContinuesLine)
            continue;
        const qsizetype pieceEnd = block.position() - 1 - from;
        text += QStringView(selected).sliced(copied, pieceEnd - copied);
        copied = pieceEnd + 1;
    }
    text += QStringView(selected).sliced(copied);
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return text;
}

QString TStoryMemo::storyText() const
{
    return storyText(0, document()->characterCount() - 1);
}

void TStoryMemo::paintEvent(QPaintEvent *event)
{
    // In pinyin mode the paragraphs on screen are annotated before they are
    // painted, and their readings drawn over them.
    m_pinyin->prepare(firstVisibleBlock(), contentOffset());
    QPlainTextEdit::paintEvent(event);
    m_pinyin->paint(firstVisibleBlock(), contentOffset(), event->rect());
}

QMimeData *TStoryMemo::createMimeDataFromSelection() const
{
    if (m_pinyin->isOn()) {
        const QTextCursor cursor = textCursor();
        return m_pinyin->mimeData(storyText(cursor.selectionStart(), cursor.selectionEnd()));
    }
    // A selection across pieces is copied as the story has it, without the
    // paragraph ends between them. A large one is copied as plain text only:
    // the editor's own copy, formatted too, takes seconds for a million lines.
    const QTextCursor cursor = textCursor();
    if (cursor.selectionEnd() - cursor.selectionStart() <= LargeSelection &&
        !hasPiecesBetween(cursor.selectionStart(), cursor.selectionEnd()))
        return QPlainTextEdit::createMimeDataFromSelection();
    auto *data = new QMimeData;
    data->setText(storyText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}
