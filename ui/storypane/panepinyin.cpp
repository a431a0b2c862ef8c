#include "panepinyin.h"

#include "pinyin.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// An annotated paragraph's formats carry the state they were made for: the
// pane's text size (by a generation number) and the paragraph's revision, so
// that a paragraph edited or a text size changed since is annotated again.
constexpr int GenerationProperty = QTextFormat::UserProperty + 0x7079;
constexpr int RevisionProperty = GenerationProperty + 1;
// A paragraph spaced evenly has one format, reaching past any end its text
// may come to, so that an edit leaves it as right as before.
constexpr int EvenProperty = GenerationProperty + 2;

// Readings a little over half the characters' size, as printed books have
// them, but never smaller than this, where they fit.
constexpr qreal ReadingScale = 0.6;
constexpr int SmallestReading = 8;

// A copy larger than this goes to the clipboard as plain text only: the ruby
// markup of a whole large story would take seconds to make.
constexpr qsizetype LargestRubyCopy = 200 * 1000;

// A paragraph up to this long is spaced character by character, each as wide
// as its own reading needs. A longer one (a story of very long lines) is
// spaced evenly, every character as wide as the widest reading needs: laying
// out a paragraph costs as much again for every change of spacing in it, and
// its readings need not be known until its lines are painted.
constexpr qsizetype FineParagraph = 4096;

// At most this much of a story is kept annotated; the paragraphs annotated
// longest ago, off screen, are made plain again, and annotated anew if they
// come back. A paragraph's formats take memory for each change of spacing.
constexpr qsizetype MaxAnnotatedUnits = 256 * 1024;

bool ours(const QList<QTextLayout::FormatRange> &formats)
{
    return !formats.isEmpty() && formats.first().format.hasProperty(GenerationProperty);
}

void appendEscaped(QString &html, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n')
            html += u"</p>\n<p>"_s;
        else if (c == u'<')
            html += u"&lt;"_s;
        else if (c == u'>')
            html += u"&gt;"_s;
        else if (c == u'&')
            html += u"&amp;"_s;
        else if (c == u'"')
            html += u"&quot;"_s;
        else if (c == u' ' && (i == 0 || text.at(i - 1) == u' ' || text.at(i - 1) == u'\n'))
            html += u"&nbsp;"_s; // runs of spaces and spaces that begin a line are kept
        else
            html += c;
    }
}

} // namespace

struct PanePinyin::Metrics
{
    QFont font; // the pane's, as measured
    QFont readingFont;
    // The format of an annotated paragraph's text: see metrics().
    QTextCharFormat tall;
    qreal characterTop; // how far a Chinese character's ink reaches above its baseline
    qreal readingAbove; // how far a reading's ink reaches above its baseline, tone marks included
    qreal readingBelow; // and below it
    qreal rise;         // between a reading's ink and its character's
    qreal gap;          // at least between two readings side by side
    qreal cell;         // the least width a character with a reading takes
    qreal evenSpacing;  // after each character of a paragraph spaced evenly
    QHash<QString, qreal> readingWidths;
    QHash<QString, qreal> characterWidths;
};

PanePinyin::PanePinyin(QPlainTextEdit *pane) : QObject(pane), m_pane(pane) {}

PanePinyin::~PanePinyin() = default;

void PanePinyin::setOn(bool on)
{
    if (on == m_on || !m_pane)
        return;
    if (on && !m_everOn) {
        m_everOn = true;
        pinyin::loadTable();
    }
    m_on = on;
    m_pane->viewport()->update();
    emit switched(on);
}

int PanePinyin::readingPixels()
{
    return metrics().readingFont.pixelSize();
}

const PanePinyin::Metrics &PanePinyin::metrics()
{
    const QFont font = m_pane->font();
    if (m_metrics && m_metrics->font == font)
        return *m_metrics;
    ++m_generation;
    auto m = std::make_unique<Metrics>();
    m->font = font;
    const int textPixels = QFontInfo(font).pixelSize();

    // The pane lays each line out as tall as its largest font, and gives no
    // other way to make room between its lines. But Qt draws text formatted as
    // superscript at two thirds of its format's size while laying its line out
    // for the full size: so the text of an annotated paragraph is formatted at
    // half as large again, as superscript on the line's own baseline. It is
    // drawn at the pane's size, on lines half as tall again, with the room
    // above its characters free for their readings.
    QFont tallFont(font);
    tallFont.setPixelSize((3 * textPixels + 1) / 2);
    m->tall.setProperty(QTextFormat::FontPixelSize, tallFont.pixelSize());
    m->tall.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    m->tall.setSuperScriptBaseline(0);

    const QFontMetricsF text(font);
    m->characterTop = -text.tightBoundingRect(u"国"_s).top();
    const qreal room = QFontMetricsF(tallFont).ascent() - m->characterTop;
    int readingPixels = std::max(SmallestReading, int(std::lround(textPixels * ReadingScale)));
    for (;; --readingPixels) {
        m->readingFont = font;
        m->readingFont.setPixelSize(readingPixels);
        const QRectF ink = QFontMetricsF(m->readingFont).tightBoundingRect(u"ǘǚǎǒàgjpqy"_s);
        m->readingAbove = -ink.top();
        m->readingBelow = ink.bottom();
        m->rise = std::max(1.0, readingPixels / 6.0);
        if (ink.height() + m->rise <= room || readingPixels <= 6)
            break;
    }
    m->gap = std::max(3.0, readingPixels / 2.0);
    // Characters are set evenly, each as wide as a reading of four letters, and
    // only those with longer readings wider still.
    m->cell = QFontMetricsF(m->readingFont).horizontalAdvance(u"xiǎo"_s) + m->gap;
    // The widest readings are of six letters.
    qreal widest = 0;
    for (const QString &syllable :
         {u"zhuāng"_s, u"zhuàng"_s, u"chuáng"_s, u"chuǎng"_s, u"shuāng"_s, u"shuǎng"_s})
        widest = std::max(widest, QFontMetricsF(m->readingFont).horizontalAdvance(syllable));
    m->evenSpacing = std::ceil(std::max(m->cell, widest + m->gap) - text.horizontalAdvance(u"国"_s));

    m_metrics = std::move(m);
    return *m_metrics;
}

qreal PanePinyin::characterWidth(QStringView character)
{
    Metrics &m = *m_metrics;
    const QString key = character.toString();
    auto found = m.characterWidths.constFind(key);
    if (found == m.characterWidths.constEnd())
        found = m.characterWidths.insert(key, QFontMetricsF(m.font).horizontalAdvance(key));
    return *found;
}

qreal PanePinyin::readingWidth(const QString &syllable)
{
    Metrics &m = *m_metrics;
    auto found = m.readingWidths.constFind(syllable);
    if (found == m.readingWidths.constEnd())
        found = m.readingWidths.insert(syllable, QFontMetricsF(m.readingFont).horizontalAdvance(syllable));
    return *found;
}

bool PanePinyin::annotate(const QTextBlock &block)
{
    const Metrics &m = metrics();
    QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> before = layout->formats();
    const bool wasAnnotated = ours(before);
    const bool even = block.length() - 1 > FineParagraph;
    if (wasAnnotated && before.first().format.intProperty(GenerationProperty) == m_generation &&
        (before.first().format.intProperty(RevisionProperty) == block.revision() ||
         (even && before.first().format.boolProperty(EvenProperty))))
        return false;
    const QString text = block.text();
    if (text.isEmpty())
        return wasAnnotated && makePlain(block);

    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat tall = m.tall;
    tall.setProperty(GenerationProperty, m_generation);
    tall.setProperty(RevisionProperty, block.revision());
    if (even) {
        tall.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        tall.setFontLetterSpacing(m.evenSpacing);
        tall.setProperty(EvenProperty, true);
        formats.append({0, std::numeric_limits<int>::max(), tall});
        setFormats(block, formats, wasAnnotated);
        return true;
    }
    formats.append({0, int(text.size()), tall});

    // Each character is spaced as wide as its reading with a gap, its glyph in
    // the middle: half the room goes after it, half after the character before
    // it. So two readings side by side are at least a gap apart, and one never
    // reaches over the next, whatever lies between their characters.
    std::map<qsizetype, std::pair<qsizetype, qreal>> spacing; // by character: its length, the room after it
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    const QList<pinyin::Reading> readings = pinyin::readings(text);
    for (const pinyin::Reading &reading : readings) {
        const qreal width = characterWidth(QStringView(text).sliced(reading.position, reading.length));
        const qreal side = (std::max({width, m.cell, readingWidth(reading.syllable) + m.gap}) - width) / 2;
        characters.setPosition(reading.position);
        const qsizetype end = characters.toNextBoundary();
        auto &after = spacing[reading.position];
        after = {end - reading.position, after.second + side};
        if (reading.position > 0) {
            characters.setPosition(reading.position);
            const qsizetype start = characters.toPreviousBoundary();
            auto &before = spacing[start];
            before = {reading.position - start, before.second + side};
        }
    }
    // Neighbours spaced alike share a format: a paragraph is laid out in one
    // piece for each format, and most characters take the usual width.
    for (const auto &[start, room] : spacing) {
        const qreal letterSpacing = std::ceil(room.second);
        QTextLayout::FormatRange &last = formats.last();
        if (formats.size() > 1 && last.start + last.length == start &&
            last.format.fontLetterSpacing() == letterSpacing) {
            last.length += int(room.first);
            continue;
        }
        QTextCharFormat spaced;
        spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        spaced.setFontLetterSpacing(letterSpacing);
        formats.append({int(start), int(room.first), spaced});
    }

    setFormats(block, formats, wasAnnotated);
    return true;
}

void PanePinyin::setFormats(const QTextBlock &block, const QList<QTextLayout::FormatRange> &formats,
                            bool wasAnnotated)
{
    block.layout()->setFormats(formats);
    m_pane->document()->markContentsDirty(block.position(), block.length());
    if (!wasAnnotated) {
        m_annotated.append({QTextCursor(block), block.length()});
        m_annotatedUnits += block.length();
    }
}

bool PanePinyin::makePlain(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    if (!ours(layout->formats()))
        return false;
    layout->clearFormats();
    m_pane->document()->markContentsDirty(block.position(), block.length());
    return true;
}

void PanePinyin::forgetDocument()
{
    m_annotated.clear();
    m_annotatedUnits = 0;
    m_document = m_pane->document();
}

void PanePinyin::keepWithinBound(int firstShown, int lastShown)
{
    // The paragraphs annotated longest ago go first; those on screen stay.
    for (qsizetype kept = 0; m_annotatedUnits > MaxAnnotatedUnits && kept < m_annotated.size();) {
        const auto [start, units] = m_annotated.first();
        const QTextBlock block = start.block();
        if (block.isValid() && block.blockNumber() >= firstShown && block.blockNumber() <= lastShown) {
            m_annotated.move(0, m_annotated.size() - 1);
            ++kept;
            continue;
        }
        m_annotated.removeFirst();
        m_annotatedUnits -= units;
        if (block.isValid())
            makePlain(block);
    }
}

void PanePinyin::plainAgain()
{
    // Each paragraph loses its formats; the document is told once, for all.
    int from = std::numeric_limits<int>::max();
    int to = -1;
    for (const auto &[start, units] : std::as_const(m_annotated)) {
        const QTextBlock block = start.block();
        QTextLayout *layout = block.layout();
        if (!block.isValid() || !ours(layout->formats()))
            continue;
        layout->clearFormats();
        from = std::min(from, block.position());
        to = std::max(to, block.position() + block.length());
    }
    m_annotated.clear();
    m_annotatedUnits = 0;
    if (to > from)
        m_document->markContentsDirty(from, to - from);
}

void PanePinyin::prepare(const QTextBlock &first, QPointF offset)
{
    if (!m_everOn || !m_pane)
        return;
    QTextDocument *document = m_pane->document();
    if (document != m_document)
        forgetDocument();

    if (!m_on && !m_annotated.isEmpty())
        plainAgain();

    // Each paragraph on screen, its height as it is once annotated or plain.
    const QAbstractTextDocumentLayout *layout = document->documentLayout();
    const qreal bottom = m_pane->viewport()->height();
    qreal top = offset.y();
    int last = first.blockNumber();
    for (QTextBlock block = first; block.isValid() && top < bottom; block = block.next()) {
        last = block.blockNumber();
        if (!block.isVisible())
            continue;
        if (m_on)
            annotate(block);
        else
            makePlain(block);
        top += layout->blockBoundingRect(block).height();
    }
    if (m_on)
        keepWithinBound(first.blockNumber(), last);
}

void PanePinyin::paint(const QTextBlock &first, QPointF offset, const QRect &area)
{
    m_shown.clear();
    if (!m_on || !m_pane)
        return;
    const Metrics &m = metrics();
    QPainter painter(m_pane->viewport());
    painter.setClipRect(area);
    painter.setFont(m.readingFont);
    const QColor ink = m_pane->palette().color(QPalette::Text);
    const QColor selectedInk = m_pane->palette().color(QPalette::HighlightedText);
    const QTextCursor cursor = m_pane->textCursor();
    const QAbstractTextDocumentLayout *documentLayout = m_pane->document()->documentLayout();
    const QRect view = m_pane->viewport()->rect();

    // The readings of one line, left to right, placed before they are drawn.
    QList<Shown> line;
    auto drawLine = [&] {
        // Each is centred over its character. The spacing leaves room for that
        // everywhere but at the start of a wrapped line, whose first reading
        // may reach past the pane's edge: it is moved in, and the ones after
        // it along as far as they must to stay a gap apart.
        qreal end = 0;
        for (Shown &s : line) {
            const qreal left = std::max(s.reading.left(), end);
            s.reading.moveLeft(left);
            end = left + s.reading.width() + m.gap / 2;
        }
        qreal start = view.width();
        for (auto s = line.rbegin(); s != line.rend(); ++s) {
            const qreal left = std::min(s->reading.left(), start - s->reading.width());
            s->reading.moveLeft(left);
            start = left - m.gap / 2;
        }
        for (const Shown &s : std::as_const(line)) {
            const bool selected = s.position >= cursor.selectionStart() && s.position < cursor.selectionEnd();
            painter.setPen(selected ? selectedInk : ink);
            painter.drawText(QPointF(s.reading.left(), s.reading.top() + m.readingAbove), s.syllable);
        }
        m_shown.append(line);
        line.clear();
    };

    QPointF at = offset;
    for (QTextBlock block = first; block.isValid() && at.y() < view.bottom(); block = block.next()) {
        const QRectF bounds = documentLayout->blockBoundingRect(block).translated(at);
        at.ry() += bounds.height();
        if (!block.isVisible() || bounds.bottom() < area.top() || bounds.top() > area.bottom())
            continue;
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        const QPointF origin = bounds.topLeft() + layout->position();
        // Only the lines in the area are read: a paragraph can be thousands of
        // characters long.
        qsizetype from = text.size();
        qsizetype to = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine textLine = layout->lineAt(i);
            const qreal top = origin.y() + textLine.y();
            if (top + textLine.height() < area.top() || top > area.bottom())
                continue;
            from = std::min<qsizetype>(from, textLine.textStart());
            to = std::max<qsizetype>(to, textLine.textStart() + textLine.textLength());
        }
        if (from >= to)
            continue;
        int lineNumber = -1;
        for (const pinyin::Reading &reading : pinyin::readings(text, from, to)) {
            const QTextLine textLine = layout->lineForTextPosition(int(reading.position));
            if (!textLine.isValid())
                continue;
            if (textLine.lineNumber() != lineNumber)
                drawLine();
            lineNumber = textLine.lineNumber();
            const qreal left = origin.x() + textLine.cursorToX(int(reading.position));
            const qreal width = characterWidth(QStringView(text).sliced(reading.position, reading.length));
            const qreal baseline = origin.y() + textLine.y() + textLine.ascent();
            const qreal readingTop = baseline - m.characterTop - m.rise - m.readingBelow - m.readingAbove;
            const qreal readingWidth = this->readingWidth(reading.syllable);
            line.append({block.position() + int(reading.position), reading.syllable,
                         QRectF(left, baseline - m.characterTop, width, m.characterTop),
                         QRectF(left + (width - readingWidth) / 2, readingTop, readingWidth,
                                m.readingAbove + m.readingBelow)});
        }
        drawLine();
    }
}

QMimeData *PanePinyin::mimeData(const QString &text) const
{
    auto *data = new QMimeData;
    data->setText(text);
    if (text.size() <= LargestRubyCopy)
        data->setHtml(rubyHtml(text));
    return data;
}

QString PanePinyin::rubyHtml(QStringView text)
{
    // <rp> holds brackets for programs that show no ruby: 字(zì).
    QString html = u"<html><head><meta charset=\"utf-8\"></head><body>\n<p>"_s;
    qsizetype at = 0;
    for (const pinyin::Reading &reading : pinyin::readings(text)) {
        appendEscaped(html, text.sliced(at, reading.position - at));
        html += u"<ruby>"_s;
        html += text.sliced(reading.position, reading.length);
        html += u"<rp>(</rp><rt>"_s + reading.syllable + u"</rt><rp>)</rp></ruby>"_s;
        at = reading.position + reading.length;
    }
    appendEscaped(html, text.sliced(at));
    html += u"</p>\n</body></html>\n"_s;
    return html;
}
