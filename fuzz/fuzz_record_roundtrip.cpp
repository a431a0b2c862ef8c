// Any bytes as the record file found at start-up, then a story recorded: the
// next start restores the row after that story, or refuses the last story's
// record as past the end; and the restore at start-up never selects a row
// outside the list.

#include "readingrecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int Rows = 202;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        abort();
    const QString folder = dir.path();

    // The first byte picks the story shown; the rest is the record found.
    const int story = size ? 1 + data[0] % Rows : 1;
    {
        QFile found(folder + u'/' + recordFileName());
        if (!found.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        if (size > 1)
            found.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }

    const auto restore = [](ReadingRecord &record) -> std::optional<int> {
        const std::optional<QString> text = record.read();
        return text ? ReadingRecord::positionFor(*text, Rows) : std::nullopt;
    };

    ReadingRecord first{ProgramFolder(folder)};
    const std::optional<int> restored = restore(first);
    if (restored && (*restored < 0 || *restored >= Rows))
        abort();
    const TextEncoding found = first.encoding();

    if (!first.write(QString::number(story)))
        abort();

    ReadingRecord next{ProgramFolder(folder)};
    const std::optional<int> position = restore(next);
    if (story < Rows ? position != story : position.has_value())
        abort();
    // The encoding found at the first start carries over to the write.
    if (next.encoding() != found)
        abort();
    return 0;
}
