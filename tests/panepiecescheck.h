#pragma once

#include "panepieces.h"

#include <QSet>
#include <QTextBoundaryFinder>

// What the pane's document makes of a text cut by PanePieces, and what must hold
// of it; shared by the unit test and the fuzz target.

struct PaneParagraph
{
    QString text;
    bool continuesLine = false;
};

// The paragraphs the batches make, taken batchUnits units or batchParagraphs
// paragraphs at a time; nothing when a batch makes no progress.
inline QList<PaneParagraph> paneParagraphs(const QString &text, qsizetype column, qsizetype batchUnits,
                                           qsizetype batchParagraphs = PanePieces::MaxParagraphs)
{
    PanePieces pieces(text, PanePieces::countLineEnds(text), column);
    QString all;
    QSet<qsizetype> continuations;
    while (!pieces.atEnd()) {
        const PanePieces::Batch batch = pieces.next(batchUnits, batchParagraphs);
        if (batch.text.isEmpty())
            return {};
        for (const qsizetype at : batch.continuations)
            continuations.insert(all.size() + at);
        all += batch.text;
    }
    // The document ends a paragraph at each of these, as the pane's text has them.
    const auto endsParagraph = [](QChar c) {
        return c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
    };
    QList<PaneParagraph> paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i == all.size() || endsParagraph(all.at(i))) {
            paragraphs.append({all.sliced(start, i - start), continuations.contains(start)});
            start = i + 1;
        }
    }
    return paragraphs;
}

// The text the paragraphs stand for, as the pane gives it back: pieces joined, LF line ends.
inline QString joinedParagraphs(const QList<PaneParagraph> &paragraphs)
{
    QString text;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0 && !paragraphs[i].continuesLine)
            text += u'\n';
        text += paragraphs[i].text;
    }
    return text.replace(QChar::LineSeparator, u'\n');
}

// The text a story or paste stands for with LF line ends only.
inline QString withLfLineEnds(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(u'\r', u'\n')
        .replace(QChar::LineSeparator, u'\n')
        .replace(QChar::ParagraphSeparator, u'\n')
        .replace(QChar(0xFDD0), u'\n')
        .replace(QChar(0xFDD1), u'\n');
}

inline qsizetype longestCluster(const QString &text)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype longest = 0, start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end >= 0; end = clusters.toNextBoundary()) {
        longest = qMax(longest, end - start);
        start = end;
    }
    return longest;
}

// The longest stretch of a paragraph without a point where it could wrap.
inline qsizetype longestRun(const QString &text)
{
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0, start = 0;
    for (qsizetype end = lines.toNextBoundary(); end >= 0; end = lines.toNextBoundary()) {
        longest = qMax(longest, end - start);
        start = end;
    }
    return longest;
}

// How many runs of one script a paragraph holds, spaces, punctuation, digits
// and marks going with the run they stand in.
inline qsizetype scriptRuns(const QString &text)
{
    qsizetype runs = 0;
    QChar::Script last = QChar::Script_Unknown;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Common || script == QChar::Script_Inherited ||
            script == QChar::Script_Unknown || script == last)
            continue;
        last = script;
        ++runs;
    }
    return runs;
}

// Why paragraph i breaks the rules, or nothing: a paragraph holds at most a
// piece (the first one counting the paragraph the text went into), no stretch
// that can't wrap longer than a run (give or take a cluster or two at its ends,
// where the paragraph alone is seen with less of its line around it), no
// cluster longer than the cut, no more runs of one script than the pane lays
// out quickly, and never the second half of a pair the one before began.
inline QString paragraphFault(const QList<PaneParagraph> &paragraphs, qsizetype i, qsizetype column)
{
    const QString &p = paragraphs[i].text;
    if (p.size() + (i == 0 ? column : 0) > PanePieces::MaxPiece + 1)
        return QStringLiteral("paragraph %1 holds %2 units").arg(i).arg(p.size());
    if (longestRun(p) > PanePieces::MaxRun + 2 * PanePieces::MaxCluster)
        return QStringLiteral("paragraph %1 holds %2 units that can't wrap").arg(i).arg(longestRun(p));
    if (longestCluster(p) > PanePieces::MaxCluster)
        return QStringLiteral("paragraph %1 holds a cluster too long").arg(i);
    if (scriptRuns(p) > PanePieces::MaxScriptRuns)
        return QStringLiteral("paragraph %1 holds %2 runs of one script").arg(i).arg(scriptRuns(p));
    if (i > 0 && paragraphs[i].continuesLine && !p.isEmpty() && !paragraphs[i - 1].text.isEmpty() &&
        p.front().isLowSurrogate() && paragraphs[i - 1].text.back().isHighSurrogate())
        return QStringLiteral("a surrogate pair split before paragraph %1").arg(i);
    return QString();
}
