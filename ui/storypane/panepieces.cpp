#include "panepieces.h"

#include <QTextBoundaryFinder>

namespace {

bool isLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// The characters the document makes a paragraph end of, besides line ends.
bool isParagraphEnd(char16_t c)
{
    return c == QChar::ParagraphSeparator || c == 0xFDD0 || c == 0xFDD1;
}

// A cut never falls between the two halves of a surrogate pair.
qsizetype keepPairs(const char16_t *s, qsizetype size, qsizetype from, qsizetype cut)
{
    if (cut > from && cut < size && QChar::isLowSurrogate(s[cut]) && QChar::isHighSurrogate(s[cut - 1]))
        return cut - 1 > from ? cut - 1 : cut + 1;
    return cut;
}

// The script a run is shaped in, or 0 for characters that take their
// neighbours' (spaces, punctuation, digits, combining marks).
int runScript(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Common || script == QChar::Script_Inherited ||
                   script == QChar::Script_Unknown
               ? 0
               : int(script);
}

// Calls step(position, script) for each character of s[from, to) whose script
// starts a run after `script`, and stops where step returns false; returns the
// script of the last character.
template <typename Step>
int forEachScriptChange(const char16_t *s, qsizetype from, qsizetype to, int script, Step step)
{
    for (qsizetype i = from; i < to; ++i) {
        char32_t c = s[i];
        const qsizetype at = i;
        if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(s[i + 1]))
            c = QChar::surrogateToUcs4(char16_t(c), s[++i]);
        const int here = runScript(c);
        if (here == 0 || here == script)
            continue;
        script = here;
        if (!step(at))
            break;
    }
    return script;
}

} // namespace

PanePieces::PanePieces(const QString &text, qsizetype lineEnds, qsizetype column)
    : m_text(text), m_column(column),
      m_groupSize(lineEnds < MaxParagraphs ? 1 : (lineEnds + 1 + MaxParagraphs - 1) / MaxParagraphs)
{
}

qsizetype PanePieces::countLineEnds(const QString &text)
{
    const auto *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype count = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (s[i] == u'\n' || (s[i] == u'\r' && (i + 1 == size || s[i + 1] != u'\n')))
            ++count;
    }
    return count;
}

PanePieces::Batch PanePieces::next(qsizetype maxUnits, qsizetype maxParagraphs)
{
    Batch batch;
    const auto *s = reinterpret_cast<const char16_t *>(m_text.utf16());
    const qsizetype size = m_text.size();
    batch.text.reserve(qMin(maxUnits, size - m_pos) + 64);
    m_paragraphs = 0;

    while (m_pos < size && batch.text.size() < maxUnits && m_paragraphs < maxParagraphs) {
        if (m_column >= MaxPiece && !isLineEnd(s[m_pos]) && !isParagraphEnd(s[m_pos])) {
            breakPiece(batch);
            continue;
        }
        const qsizetype limit = qMin(size, m_pos + (MaxPiece - m_column));
        qsizetype end = m_pos;
        while (end < limit && !isLineEnd(s[end]) && !isParagraphEnd(s[end]))
            ++end;
        const bool lineGoesOn = end == limit && end < size && !isLineEnd(s[end]) && !isParagraphEnd(s[end]);
        // Where the paragraph, or a piece of it, ends.
        qsizetype cut = shortCut(end);
        if (cut < 0 && lineGoesOn)
            cut = pieceCut(m_pos, end);
        // A batch holds about one piece at most: the pane lays out what a batch
        // adds to a paragraph at once.
        if (!batch.text.isEmpty() && batch.text.size() + ((cut < 0 ? end : cut) - m_pos) > maxUnits)
            break;
        if (cut >= 0) {
            append(batch, cut);
            breakPiece(batch);
            continue;
        }
        append(batch, end);
        if (end == size)
            break;

        const char16_t c = s[end];
        m_pos = end + (c == u'\r' && end + 1 < size && s[end + 1] == u'\n' ? 2 : 1);
        if (isLineEnd(c) && ++m_linesInGroup < m_groupSize && m_column < MaxPiece / 2) {
            batch.text.append(QChar::LineSeparator);
            ++m_column;
        } else {
            endParagraph(batch, isLineEnd(c) ? QChar(QChar::ParagraphSeparator) : QChar(c));
        }
    }
    return batch;
}

void PanePieces::endParagraph(Batch &batch, QChar end)
{
    batch.text.append(end);
    m_column = 0;
    m_linesInGroup = 0;
    m_scriptRuns = 0;
    m_script = 0;
    ++m_paragraphs;
}

void PanePieces::append(Batch &batch, qsizetype to)
{
    batch.text.append(QStringView(m_text).sliced(m_pos, to - m_pos));
    m_script = forEachScriptChange(reinterpret_cast<const char16_t *>(m_text.utf16()), m_pos, to, m_script,
                                   [this](qsizetype) {
                                       ++m_scriptRuns;
                                       return true;
                                   });
    m_column += to - m_pos;
    m_pos = to;
}

void PanePieces::breakPiece(Batch &batch)
{
    endParagraph(batch, QChar::ParagraphSeparator);
    batch.continuations.append(batch.text.size());
}

// Where to cut [m_pos, end) short of `end`, for a cluster or a stretch that
// can't wrap too long, or -1. A line of letters is cut every run, so the first
// runs are looked at before the rest of the line.
qsizetype PanePieces::shortCut(qsizetype end) const
{
    const qsizetype window = qMin(end, m_pos + 2 * MaxRun);
    qsizetype cut = longClusterCut(m_pos, window);
    if (cut >= 0)
        return cut;
    // Script changes first: where they cut, the runs are looked for only up to there.
    const qsizetype scriptCut = scriptRunCut(m_pos, end);
    const qsizetype runEnd = scriptCut < 0 ? end : scriptCut;
    cut = longRunCut(m_pos, runEnd);
    if (const qsizetype scanned = cut < 0 ? runEnd : cut; scanned > window) {
        if (const qsizetype clusterCut = longClusterCut(m_pos, scanned); clusterCut >= 0)
            return clusterCut;
    }
    return cut < 0 ? scriptCut : cut;
}

// Where to cut [from, to) so that the paragraph holds no more than
// MaxScriptRuns runs of one script: where the first run past them starts, or
// -1 where there are not that many.
qsizetype PanePieces::scriptRunCut(qsizetype from, qsizetype to) const
{
    qsizetype runs = m_scriptRuns;
    qsizetype cut = -1;
    forEachScriptChange(reinterpret_cast<const char16_t *>(m_text.utf16()), from, to, m_script,
                        [&](qsizetype at) {
                            if (++runs <= MaxScriptRuns)
                                return true;
                            cut = at;
                            return false;
                        });
    // A cut at the paragraph's very start would make no progress.
    return cut > from || (cut == from && m_column > 0) ? cut : -1;
}

// Where to cut [from, to) so that no paragraph holds more than MaxCluster units
// of one character cluster, or -1 where none is that long.
qsizetype PanePieces::longClusterCut(qsizetype from, qsizetype to) const
{
    if (to - from <= MaxCluster)
        return -1;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, m_text.constData() + from, to - from);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end >= 0; end = clusters.toNextBoundary()) {
        if (end - start > MaxCluster)
            return keepPairs(reinterpret_cast<const char16_t *>(m_text.utf16()), m_text.size(), from,
                             from + start + MaxCluster);
        start = end;
    }
    return -1;
}

// Where to cut [from, to) so that no stretch without a point where it could
// wrap is longer than MaxRun: between two clusters MaxRun units into the first
// such stretch, or -1 where there is none.
qsizetype PanePieces::longRunCut(qsizetype from, qsizetype to) const
{
    // Mostly a long stretch shows within a few runs, so that a line of letters
    // is not looked through a whole piece ahead for each cut.
    for (const qsizetype reach : {2 * MaxRun, to - from}) {
        const qsizetype length = qMin(reach, to - from);
        if (length <= MaxRun)
            return -1;
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, m_text.constData() + from, length);
        qsizetype start = 0;
        for (qsizetype end = lines.toNextBoundary(); end >= 0; end = lines.toNextBoundary()) {
            if (end - start > MaxRun) {
                QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, m_text.constData() + from + start,
                                             MaxRun + 1);
                clusters.setPosition(MaxRun);
                qsizetype cut = clusters.isAtBoundary() ? MaxRun : clusters.toPreviousBoundary();
                if (cut <= 0)
                    cut = MaxRun;
                return keepPairs(reinterpret_cast<const char16_t *>(m_text.utf16()), m_text.size(), from,
                                 from + start + cut);
            }
            start = end;
        }
        if (length == to - from)
            break;
    }
    return -1;
}

// Where to end a piece of a line that goes on past `to`: at a sentence end near
// `to`, else where the line could wrap, else between two characters, in the
// second half of the piece.
qsizetype PanePieces::pieceCut(qsizetype from, qsizetype to) const
{
    const qsizetype length = to - from;
    const qsizetype shortest = qMax<qsizetype>(1, MaxPiece / 2 - m_column);
    const auto *s = reinterpret_cast<const char16_t *>(m_text.utf16());
    const qsizetype sentenceFrom = qMax(shortest, length - SentenceReach);
    if (sentenceFrom < length) {
        // Seen from a little before, so that the sentence before the reach is
        // known to end where it ends.
        const qsizetype seenFrom = qMax<qsizetype>(0, sentenceFrom - 256);
        QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, m_text.constData() + from + seenFrom,
                                      length - seenFrom);
        sentences.setPosition(length - seenFrom);
        const qsizetype cut = sentences.toPreviousBoundary();
        if (cut > 0 && seenFrom + cut >= sentenceFrom)
            return keepPairs(s, m_text.size(), from, from + seenFrom + cut);
    }
    for (const auto type : {QTextBoundaryFinder::Line, QTextBoundaryFinder::Grapheme}) {
        QTextBoundaryFinder finder(type, m_text.constData() + from, length);
        finder.setPosition(length);
        // Among stray surrogate halves the line breaker may offer a break
        // inside a pair; the pair stays whole all the same.
        const qsizetype cut = finder.toPreviousBoundary();
        if (cut >= shortest)
            return keepPairs(s, m_text.size(), from, from + cut);
    }
    return keepPairs(s, m_text.size(), from, to);
}
