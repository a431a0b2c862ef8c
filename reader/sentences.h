#pragma once

#include <QList>
#include <QStringView>

// A sentence of a story as a range of its text: positions count UTF-16 code
// units, as QString and QTextDocument both do, so a range found in a text
// control's plain text marks the same characters in its document.
struct Sentence
{
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    friend bool operator==(const Sentence &, const Sentence &) = default;
};

// The sentences of a text, in order, for reading it aloud one at a time.
// A sentence ends after a run of end marks (。！？!?. and the ellipses …… and ...),
// together with the closing quotes and brackets right after them, or at the end
// of a line. A full stop between Latin letters or digits (3.5, www.example.org)
// ends nothing. A sentence longer than MaxSentenceUnits (a line with no end
// marks) ends at its last pause (，、；： or a space) in its second half, else
// where it reaches that length. Leading and trailing white space is left out
// of each sentence, and white space alone makes no sentence.
QList<Sentence> splitSentences(QStringView text);

// The longest sentence said at once: about two minutes of speech.
inline constexpr qsizetype MaxSentenceUnits = 500;
