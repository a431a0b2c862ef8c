// Any bytes as a story file: decoding never fails (the code page is there), and what the pane takes has
// CR LF line ends only and no NUL.

#include "textcodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<DecodedText> decoded = decodeText(QByteArrayView(data, qsizetype(size)));
    if (!decoded)
        abort();
    const QString shown = controlText(decoded->text);

    const qsizetype n = shown.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = shown.at(i);
        if (c == QChar::Null)
            abort();
        if (c == u'\r' && (i + 1 == n || shown.at(i + 1) != u'\n'))
            abort();
        if (c == u'\n' && (i == 0 || shown.at(i - 1) != u'\r'))
            abort();
    }
    // Normalising twice changes nothing.
    if (normaliseLineEnds(shown) != shown)
        abort();
    return 0;
}
