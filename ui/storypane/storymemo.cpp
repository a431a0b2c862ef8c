#include "storymemo.h"

#include "logging.h"
#include "panepieces.h"
#include "panepinyin.h"
#include "textcodec.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

// A slice goes on for about this long before the event loop has its turn...
constexpr qint64 SliceMs = 20;
// ...and the text goes into the document in batches. Each insertion has the
// pane lay out the document's last paragraphs again, for its scroll bar, so a
// batch is large; but a paragraph costs as much as a few hundred characters, so
// a batch holds few enough of them to go in within a few milliseconds.
constexpr qsizetype BatchUnits = 64 * 1024;
constexpr qsizetype BatchParagraphs = 2000;
// A paste longer than this goes in like a story, in pieces and slices: it may
// hold a stretch the pane can't lay out quickly.
constexpr qsizetype LargePaste = PanePieces::MaxRun;
constexpr int LargeSelection = 1 << 20;

// A replaced text is announced as a change of at most this many characters at
// the pane's start: a screen reader asks for the text it wants to read, and an
// event carrying a whole story (or as many blanks) costs the users it is for a
// pause and memory of the story's size.
constexpr int AnnouncedUnits = 4096;

// The start of a document's text, as far as a replacement of it is announced.
QString announcedStart(const QTextDocument *doc)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QTextCursor start(const_cast<QTextDocument *>(doc));
        start.setPosition(qMin(doc->characterCount() - 1, AnnouncedUnits), QTextCursor::KeepAnchor);
        return start.selectedText()
            .replace(QChar::ParagraphSeparator, u'\n')
            .replace(QChar::LineSeparator, u'\n');
    }
#endif
    Q_UNUSED(doc);
    return QString();
}

// Tells a screen reader that the pane's text was replaced: the start of the
// text that went and of the text that came.
void announceReplaced(QPlainTextEdit *pane, const QString &removed)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(pane, 0, removed, announcedStart(pane->document()));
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
    if (m_fill || !m_shown || text != *m_shown)
        return false;
    // An edit the reader made and took back leaves the document marked as
    // modified; it shows the story all the same.
    return !document()->isModified() || storyText() == paneText(text);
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
    if (m_fill && !m_fill->story)
        stopFill();
    if (m_fill && m_fill->text == story.text) {
        // Chosen again while it goes in: it goes on, and is whole for this choice.
        m_fill->shown = std::move(shown);
        return;
    }
    if (showsStory(story.text)) {
        shown();
        return;
    }

    // The story goes into a document of its own; the one shown so far is kept
    // until the story is whole, to be put back if the story can't be shown. A
    // story still going in goes on until this one can take its place.
    std::unique_ptr<QTextDocument> doc(newDocument());
    std::unique_ptr<Fill> fill;
    try {
        fill = std::make_unique<Fill>(Fill{PanePieces(story.text, story.lineEnds), QTextCursor(doc.get()),
                                           std::move(shown), true, story.text});
        // The first screen goes in before the document is shown, so that the
        // pane shows it from its top.
        if (m_sliceProbe)
            m_sliceProbe();
        insertBatch(*fill);
    } catch (const std::bad_alloc &) {
        qCInfo(lcStory) << "a story of" << story.text.size()
                        << "characters not shown: not enough memory to put it into the pane";
        return;
    }

    const QString removed = announcedStart(document());
    if (m_fill) {
        // The story going in gives way; the one before it, shown whole, stays
        // the one to put back.
        endFill();
        const QPointer<QTextDocument> replaced = document();
        setDocument(doc.release());
        delete replaced; // unless the editor deleted it as its own
    } else {
        QTextDocument *previous = document();
        m_previousCursor = textCursor();
        m_previousScroll = verticalScrollBar()->value();
        previous->setParent(this);
        m_previous = previous;
        m_previousShown = std::exchange(m_shown, std::nullopt);
        setDocument(doc.release());
    }
    m_fill = std::move(fill);
    // A new story is read from its top, wherever the one before was left.
    verticalScrollBar()->setValue(0);
    announceReplaced(this, removed);

    startFill();
}

void TStoryMemo::insertFromMimeData(const QMimeData *source)
{
    // The pane holds plain text: only the text of what is pasted goes in. It is
    // asked for once, as another program's clipboard answers each request
    // anew, and what goes in is the text whose size decided how. A paste with
    // no text (nothing selected anywhere, or its program gone) does nothing.
    if (!source || m_fill || isReadOnly() || !source->hasText())
        return;
    const QString text = source->text();
    if (text.isEmpty())
        return;
    if (text.size() <= LargePaste) {
        insertPlainText(text);
        ensureCursorVisible();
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
    if (fill.story && cursor.document() == document()) {
        // The story's replacement was told as a whole (announceReplaced); the
        // rest going in batch by batch is told to no one, so that a screen
        // reader is not sent the whole story in pieces.
        const QSignalBlocker quiet(cursor.document());
        cursor.insertText(batch.text);
    } else {
        cursor.insertText(batch.text);
    }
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
        qCInfo(lcStory) << (m_fill->story ? "a story of" : "a paste of") << m_fill->pieces.size()
                        << "characters not shown: not enough memory to put it into the pane";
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
        qCInfo(lcStory) << "a story shown, but not recorded: not enough memory";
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
    const QString removed = announcedStart(failed);
    m_previous->setParent(failed->parent());
    setDocument(m_previous);
    delete failed; // unless the editor deleted it as its own
    m_previous.clear();
    m_shown = std::exchange(m_previousShown, std::nullopt);
    setTextCursor(std::exchange(m_previousCursor, QTextCursor()));
    verticalScrollBar()->setValue(m_previousScroll);
    announceReplaced(this, removed);
}

void TStoryMemo::showStoryGoingInAsShown()
{
    if (!m_fill || !m_fill->story)
        return;
    const std::function<void()> shown = std::exchange(m_fill->shown, {});
    stopFill();
    if (shown)
        shown();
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

QString TStoryMemo::paneText(const QString &story)
{
    // As storyText() gives it back: every line end and paragraph end of the
    // document an LF.
    QString text = story;
    text.replace(u"\r\n"_s, u"\n"_s)
        .replace(u'\r', u'\n')
        .replace(QChar::ParagraphSeparator, u'\n')
        .replace(QChar::LineSeparator, u'\n')
        .replace(QChar(0xFDD0), u'\n')
        .replace(QChar(0xFDD1), u'\n');
    return text;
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
