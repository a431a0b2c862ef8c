#pragma once

#include <QList>
#include <QString>

// The text of a story as the pane's document takes it, a batch at a time.
//
// The pane lays out a paragraph whole as soon as any of it is on screen, and
// again at each edit in it. That takes time in proportion to its length where
// the text can wrap (a paragraph of 64 K units of Chinese or of words takes
// about 25 ms), but in proportion to the square of the longest stretch without
// a point where it could wrap (64 K letters take 0.4 s, 200 K over 3 s), and
// longer still where a character carries thousands of combining marks. So a
// line is cut into pieces, each a paragraph of its own that continues the line,
// only where it would freeze the window: longer than a piece (at a sentence end
// near the cut where there is one, else where the line could wrap anyway), or a
// stretch that can't wrap longer than a run; a character cluster longer than a
// few units is cut too, and so is a paragraph that changes script too often. And a story with more lines than
// the pane can hold as paragraphs in its memory has its lines grouped, several
// to a paragraph, with line separators between them. Only the pane's document
// is cut this way: the story itself, its file and the record never are.
class PanePieces
{
public:
    // A paragraph of the pane holds at most this many UTF-16 units...
    static constexpr qsizetype MaxPiece = 65536;
    // ...a stretch of it without a point where it could wrap at most this many
    // (a line of 64 K units in such stretches lays out in about 60 ms)...
    static constexpr qsizetype MaxRun = 2048;
    // ...a character cluster is cut after this many...
    static constexpr qsizetype MaxCluster = 32;
    // ...and a paragraph holds at most this many runs of one script: the pane
    // shapes and finds a font for each run apart, so that a script change at
    // every character costs as much as a hundred characters of prose (a
    // paragraph of 2 K such runs lays out in about 40 ms).
    static constexpr qsizetype MaxScriptRuns = 1024;
    // A line longer than a piece is cut at a sentence end as far as this before
    // the piece's end.
    static constexpr qsizetype SentenceReach = 4096;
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
    qsizetype shortCut(qsizetype end) const;
    qsizetype longClusterCut(qsizetype from, qsizetype to) const;
    qsizetype longRunCut(qsizetype from, qsizetype to) const;
    qsizetype scriptRunCut(qsizetype from, qsizetype to) const;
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
    // The runs of one script in the paragraph being made, and the script of the last.
    qsizetype m_scriptRuns = 0;
    int m_script = 0;
};
