#pragma once

#include <QList>
#include <QString>

// The text of a story as the pane's document takes it, a batch at a time.
//
// The pane lays out a paragraph whole as soon as any of it is on screen, and
// that takes time that grows faster than its length where a line has no break
// point, or where a character carries thousands of combining marks. So a line
// longer than a piece is cut into pieces, each a paragraph of its own that
// continues the line, preferably where the line could wrap anyway; a character
// cluster longer than a few units is cut too. And a story with more lines than
// the pane can hold as paragraphs in its memory has its lines grouped, several
// to a paragraph, with line separators between them. Only the pane's document
// is cut this way: the story itself, its file and the record never are.
class PanePieces
{
public:
    // A paragraph of the pane holds at most this many UTF-16 units...
    static constexpr qsizetype MaxPiece = 4096;
    // ...and a character cluster is cut after this many.
    static constexpr qsizetype MaxCluster = 32;
    // A story with more lines than this has them grouped.
    static constexpr qsizetype MaxParagraphs = qsizetype(1) << 19;

    // What a paragraph that continues the line of the one before is marked with
    // (its block's user state).
    static constexpr int ContinuesLine = 0x70ece;

    // text: with CR LF line ends (a lone CR or LF counts as a line end too);
    // lineEnds: how many it has; column: how long the paragraph the text goes
    // into already is.
    PanePieces(const QString &text, qsizetype lineEnds, qsizetype column = 0);

    struct Batch
    {
        QString text; // paragraphs separated by QChar::ParagraphSeparator
        // Where in text the paragraphs that continue a line start.
        QList<qsizetype> continuations;
    };

    // The next batch of about maxUnits units or maxParagraphs paragraphs,
    // whichever comes first, ending where a paragraph or piece ends.
    Batch next(qsizetype maxUnits, qsizetype maxParagraphs = MaxParagraphs);
    bool atEnd() const { return m_pos >= m_text.size(); }
    // How long the whole text is.
    qsizetype size() const { return m_text.size(); }
    // How much of the story the batches so far have taken.
    qsizetype consumed() const { return m_pos; }

    // The number of line ends in a text as the constructor takes it.
    static qsizetype countLineEnds(const QString &text);

private:
    qsizetype longClusterCut(qsizetype from, qsizetype to) const;
    qsizetype pieceCut(qsizetype from, qsizetype to) const;
    void append(Batch &batch, qsizetype to);
    void breakPiece(Batch &batch);
    void endParagraph(Batch &batch, QChar end);

    QString m_text;
    qsizetype m_pos = 0;
    qsizetype m_column = 0;
    qsizetype m_groupSize = 1;
    qsizetype m_linesInGroup = 0;
    qsizetype m_paragraphs = 0; // in the batch being made
};
