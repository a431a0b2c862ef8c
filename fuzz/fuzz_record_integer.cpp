// Any text as the record's content: the conversion answers without crashing,
// and what it accepts it reads back the same way once written in decimal.

#include "readingrecord.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    const std::optional<qint32> n = parseRecordInteger(text);
    if (n) {
        if (parseRecordInteger(QString::number(*n)) != n)
            abort();
        // Spaces may lead, nothing may trail.
        if (text.endsWith(u' ') || text.endsWith(u'\n') || text.endsWith(u'\r'))
            abort();
        if (parseRecordInteger(u"  "_s + text) != n)
            abort();
    }
    return 0;
}
