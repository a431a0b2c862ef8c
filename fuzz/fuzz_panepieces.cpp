// Any text as a story or a paste, cut into the pane's paragraphs: they give back
// exactly the text, hold at most a piece each, no character cluster longer than
// the cut, and never split a surrogate pair. The first bytes choose how often the
// rest (as UTF-16) repeats, the paragraph the text goes into and the batch size,
// so that short inputs make lines long enough to be cut.

#include "panepiecescheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const qsizetype repeats = 1 + data[0] % 64;
    const qsizetype column = data[1] % 2 ? data[1] * PanePieces::MaxPiece / 256 : 0;
    const qsizetype batchUnits = 1 + qsizetype(data[2]) * 257;
    const QString unit =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(data + 3), qsizetype(size - 3) / 2);
    const QString text = unit.repeated(repeats);

    const QList<PaneParagraph> paragraphs = paneParagraphs(text, column, batchUnits, 1 + data[2] % 7);
    if (paragraphs.isEmpty() || joinedParagraphs(paragraphs) != withLfLineEnds(text))
        abort();
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (!paragraphFault(paragraphs, i, column).isEmpty())
            abort();
    }
    return 0;
}
